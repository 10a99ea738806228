sh -c 'echo "let x = 1" > a.ml && exec virlaopt -c -pp "{build}/tests/tools/test_pp unnamed missing.ml" a.ml'
