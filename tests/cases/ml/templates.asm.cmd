python3 {src}/tests/tools/ml_objdump.py templates.asm --syms
