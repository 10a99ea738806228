sh -c 'virlaopt -dtypes -c -nopervasives nongen_value.ml; echo "exit $?"; for f in nongen_value.annot nongen_value.zvi; do if test -f $f; then echo "$f written"; else echo "no $f"; fi; done'
