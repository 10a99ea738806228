sh -c "python3 {src}/tests/bytecode/vasm.py wild_jump.s -o p.exe && exec virlarun p.exe"
