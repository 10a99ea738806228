virlaopt -rectypes -i rectypes.ml
