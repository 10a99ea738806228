sh tools/gen.sh -q -o first.ml -o second.ml defs/small.mll
