sh tools/gen.sh -q -ml defs/shortest.mll
