sh tools/gen.sh -q -o out/x.ml defs/small.mll
