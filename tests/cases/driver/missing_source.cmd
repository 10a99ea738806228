virlaopt -c missing.ml
