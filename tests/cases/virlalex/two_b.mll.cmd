sh tools/gen.sh -q defs/two_a.mll two_b.mll
