virlaopt -c -pp false src/a.ml
