virlaopt -i -nopervasives -w A warn_instance_variable_override.ml
