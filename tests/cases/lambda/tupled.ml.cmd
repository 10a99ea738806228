virlaopt -nopervasives -dlambda -c tupled.ml
