virlac -nopervasives -c recmod_cycle.ml
