sh -c 'cd units/errors && for f in *.ml; do echo "== $f"; virlaopt -i $f 2>&1; echo "exit $?"; done'
