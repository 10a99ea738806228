sh -c 'echo "let x = 1" > a.ml; TMPDIR=$PWD virlaopt -c  -pp "{build}/tests/tools/test_pp fail" a.ml; c=$?; echo left: $(ls | grep -c dovopp); exit $c'
