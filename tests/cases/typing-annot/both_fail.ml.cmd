sh -c 'mkdir both_fail.annot; virlaopt -dtypes -i -nopervasives both_fail.ml; echo "exit $?"'
