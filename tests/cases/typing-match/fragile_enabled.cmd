virlaopt -i -nopervasives -w E fragile.ml
