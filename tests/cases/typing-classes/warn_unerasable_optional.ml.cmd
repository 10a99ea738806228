virlaopt -i -nopervasives -w A warn_unerasable_optional.ml
