sh -c 'python3 src/ordinary_code.py 10000 > ordinary.ml && ulimit -v 600000 && exec python3 {src}/tests/tools/peak_memory.py 10 ordinary.ml virlaopt -c ordinary.ml'
