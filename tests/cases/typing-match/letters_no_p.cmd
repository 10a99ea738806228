virlaopt -i -nopervasives -w p letters.ml
