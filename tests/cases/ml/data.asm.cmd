python3 {src}/tests/tools/ml_objdump.py data.asm --data --syms
