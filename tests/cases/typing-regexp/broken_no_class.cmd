sh -c "virlaopt -c broken/no_class/regexp.mli && exec virlaopt -i -nopervasives -I broken/no_class broken/uses.ml"
