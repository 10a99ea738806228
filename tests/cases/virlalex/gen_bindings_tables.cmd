sh tools/gen.sh defs/bindings.mll
