sh -c 'echo "let x = 1" > u.ml && virlaopt -dtypes -c u.ml && wc -c < u.annot && virlaopt -c u.ml && rm u.annot && virlaopt -c u.ml && test ! -e u.annot && echo none'
