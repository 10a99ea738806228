virlaopt -c -w Z same_name.ml
