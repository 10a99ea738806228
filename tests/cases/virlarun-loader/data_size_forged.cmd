sh -c "python3 {src}/tests/bytecode/vasm.py lib/ok.s -o p.exe --omit DATA --raw DATA=8495A6BE00000001000000003FFFFFFF0000000000 && exec virlarun p.exe"
