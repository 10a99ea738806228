sh -c "virlaopt -c broken/constrained/regexp.mli && exec virlaopt -i -nopervasives -I broken/constrained broken/uses.ml"
