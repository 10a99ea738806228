virlaopt -i -nopervasives -warn-error S warn_statement_type.ml
