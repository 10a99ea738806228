sh -c "python3 {src}/tests/bytecode/vasm.py signals.s -o prog.exe && DOVO_LD_LIBRARY_PATH={build}/tests exec virlarun prog.exe"
