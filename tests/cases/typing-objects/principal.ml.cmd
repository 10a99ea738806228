virlaopt -i -principal principal.ml
