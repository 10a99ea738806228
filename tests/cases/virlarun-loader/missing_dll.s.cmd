sh -c "python3 {src}/tests/bytecode/vasm.py missing_dll.s -o p.exe && exec virlarun p.exe"
