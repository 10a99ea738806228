env WENDLE_DEBUG_KSET=1 virlaopt -i -nopervasives inputs/trace.ml
