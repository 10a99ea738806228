virlac -c recursive_let.ml
