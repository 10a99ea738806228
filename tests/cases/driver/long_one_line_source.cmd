sh -c 'python3 src/one_line.py > big.ml && ulimit -v 900000 && python3 {src}/tests/tools/peak_memory.py 6 big.ml virlaopt -i big.ml > out; c=$?; tail -n 1 out; exit $c'
