virlaopt -i -nopervasives -w A warn_implicit_public_methods.ml
