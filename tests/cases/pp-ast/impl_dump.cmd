sh -c 'echo "let x = 1" > a.ml; TMPDIR=$PWD virlaopt -c -dparsetree -pp "{build}/tests/tools/test_pp impl" a.ml; c=$?; echo left: $(ls | grep -c dovopp); exit $c'
