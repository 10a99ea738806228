sh -c 'echo "let x = 1" > a.ml; TMPDIR=$PWD virlaopt -c  -pp "{build}/tests/tools/test_pp oldmagic" a.ml; c=$?; echo left: $(ls | grep -c dovopp); exit $c'
