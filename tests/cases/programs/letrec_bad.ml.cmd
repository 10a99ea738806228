virlac -nopervasives -c letrec_bad.ml
