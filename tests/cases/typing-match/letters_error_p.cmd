virlaopt -i -nopervasives -warn-error P letters.ml
