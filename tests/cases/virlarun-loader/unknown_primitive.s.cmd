sh -c "python3 {src}/tests/bytecode/vasm.py unknown_primitive.s -o p.exe && exec virlarun p.exe"
