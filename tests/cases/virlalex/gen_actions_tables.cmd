sh tools/gen.sh defs/actions.mll
