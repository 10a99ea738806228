sh tools/gen.sh -q defs/bindings.mll
