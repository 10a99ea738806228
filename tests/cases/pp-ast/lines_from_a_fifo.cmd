sh -c 'mkfifo fifo && echo "let x = 1" > a.ml && exec virlaopt -c -pp "{build}/tests/tools/test_pp unnamed fifo" a.ml'
