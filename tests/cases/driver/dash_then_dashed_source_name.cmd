virlaopt -c - -missing.ml
