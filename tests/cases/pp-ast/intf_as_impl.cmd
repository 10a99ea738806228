sh -c 'echo "let x = 1" > a.ml; TMPDIR=$PWD virlaopt -c -pp "{build}/tests/tools/test_pp intf" a.ml 2> err; c=$?; sed "s/dovopp[0-9a-f]*/dovoppXXXXXX/" err >&2; exit $c'
