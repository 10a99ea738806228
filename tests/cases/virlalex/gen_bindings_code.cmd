sh tools/gen.sh -q -ml defs/bindings.mll
