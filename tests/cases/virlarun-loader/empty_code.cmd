sh -c "python3 {src}/tests/bytecode/vasm.py lib/ok.s -o p.exe --omit CODE --raw CODE= && exec virlarun p.exe"
