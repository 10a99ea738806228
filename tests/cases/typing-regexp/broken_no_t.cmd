sh -c "virlaopt -c broken/no_t/regexp.mli && exec virlaopt -i -nopervasives -I broken/no_t broken/uses.ml"
