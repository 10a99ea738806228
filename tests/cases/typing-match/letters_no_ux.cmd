virlaopt -i -nopervasives -w ux letters.ml
