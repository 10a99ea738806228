sh -c "python3 {src}/tests/bytecode/vasm.py lib/ok.s -o p.exe && VIRLALIB=badconf exec virlarun p.exe"
