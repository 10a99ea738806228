virlaopt -i -nopervasives -w A warn_labels_omitted.ml
