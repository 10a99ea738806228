sh tools/gen.sh -q -o named.ml defs/small.mll
