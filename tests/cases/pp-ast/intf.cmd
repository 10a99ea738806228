sh -c 'echo "let x = 1" > a.mli; TMPDIR=$PWD virlaopt -c -dparsetree -pp "{build}/tests/tools/test_pp intf" a.mli; c=$?; echo left: $(ls | grep -c dovopp); exit $c'
