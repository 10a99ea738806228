virlaopt -c -w Z let_unused.ml
