virlalex -x defs/small.mll
