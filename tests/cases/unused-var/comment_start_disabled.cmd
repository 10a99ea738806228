virlaopt -c -w c comment_start.ml
