virlaopt -i -nopervasives -warn-error U -w u letters.ml
