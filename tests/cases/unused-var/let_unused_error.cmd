virlaopt -c -w Z -warn-error YZ let_unused.ml
