virlaopt -c -w a let_unused.ml
