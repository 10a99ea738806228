virlaopt -c -w Zy match_alias.ml
