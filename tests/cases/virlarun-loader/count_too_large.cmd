sh -c "python3 {src}/tests/bytecode/vasm.py lib/ok.s -o p.exe --count 100000 && exec virlarun p.exe"
