virlaopt -c src/old_tree.ml
