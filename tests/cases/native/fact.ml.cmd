virlaopt -c -S -dlinear fact.ml
