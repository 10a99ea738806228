virlalex -v defs/missing.mll
