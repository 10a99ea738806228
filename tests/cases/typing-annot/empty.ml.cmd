sh -c 'virlaopt -dtypes -i -nopervasives empty.ml >/dev/null; echo "exit $?"; wc -c < empty.annot'
