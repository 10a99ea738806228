virlaopt -i -nopervasives -w A warn_method_override.ml
