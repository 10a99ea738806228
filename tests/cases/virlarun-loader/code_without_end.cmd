sh -c "python3 {src}/tests/bytecode/vasm.py lib/ok.s -o p.exe --omit CODE --raw CODE=6300000063000000 && exec virlarun p.exe"
