sh -c 'for i in $(seq 1 40); do echo "let v$i = $i" > n$i.ml; done; ulimit -n 16; virlaopt -dtypes -i -nopervasives n*.ml >/dev/null; echo "exit $?"; cat n*.annot | grep -c "^type("'
