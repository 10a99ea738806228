sh -c 'virlaopt -dtypes -c -nopervasives app.ml; echo "exit $?"; cat app.annot'
