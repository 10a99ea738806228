sh -c 'virlaopt -dtypes -i -nopervasives sub/where.ml >/dev/null; echo "exit $?"; cat sub/where.annot'
