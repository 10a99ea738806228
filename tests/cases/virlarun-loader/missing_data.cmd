sh -c "python3 {src}/tests/bytecode/vasm.py lib/ok.s -o p.exe --omit DATA && exec virlarun p.exe"
