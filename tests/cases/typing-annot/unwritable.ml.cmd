sh -c 'mkdir unwritable.annot; virlaopt -dtypes -i -nopervasives unwritable.ml; echo "exit $?"'
