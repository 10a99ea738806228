sh -c 'python3 src/big_tree.py 500000 > tree.ml && ulimit -v 700000 && exec python3 {src}/tests/tools/peak_memory.py 10 tree.ml virlaopt -c tree.ml'
