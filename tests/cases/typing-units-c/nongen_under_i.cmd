virlaopt -i -nopervasives nongen_value.ml
