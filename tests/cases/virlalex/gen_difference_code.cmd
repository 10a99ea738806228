sh tools/gen.sh -q -ml defs/difference.mll
