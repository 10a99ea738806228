sh tools/gen.sh defs/shortest.mll
