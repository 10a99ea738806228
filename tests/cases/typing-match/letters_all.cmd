virlaopt -i -nopervasives -w A letters.ml
