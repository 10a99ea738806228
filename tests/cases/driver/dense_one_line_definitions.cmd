sh -c 'python3 src/dense_definitions.py 10 > dense.ml && ulimit -v 600000 && exec python3 {src}/tests/tools/peak_memory.py 10.5 dense.ml virlaopt -c dense.ml'
