sh -c "python3 {src}/tests/bytecode/vasm.py bad_opcode.s -o p.exe && exec virlarun p.exe"
