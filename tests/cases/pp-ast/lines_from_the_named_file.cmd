sh -c 'echo "let x = 1" > a.ml && printf "let f () =\\n  let unused = 1 in\\n  2\\n" > src.ml && exec virlaopt -c -pp "{build}/tests/tools/test_pp unnamed src.ml" a.ml'
