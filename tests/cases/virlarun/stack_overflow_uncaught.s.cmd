sh -c "python3 {src}/tests/bytecode/vasm.py stack_overflow_uncaught.s -o prog.exe && VIRLARUNPARAM=l=20000 exec virlarun prog.exe"
