sh tools/gen.sh -q -ml defs/actions.mll
