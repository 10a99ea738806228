virlac -nopervasives -c letrec_pat.ml
