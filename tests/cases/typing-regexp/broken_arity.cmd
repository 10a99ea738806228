sh -c "virlaopt -c broken/arity/regexp.mli && exec virlaopt -i -nopervasives -I broken/arity broken/uses.ml"
