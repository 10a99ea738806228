virlac -nopervasives -c class_not_yet.ml
