virlaopt -c syntax.ml
