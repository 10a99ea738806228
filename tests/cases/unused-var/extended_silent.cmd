virlaopt -c -w a extended.ml
