virlaopt -i -nopervasives -w L warn_labels_omitted.ml
