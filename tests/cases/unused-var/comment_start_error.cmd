virlaopt -c -warn-error C comment_start.ml
