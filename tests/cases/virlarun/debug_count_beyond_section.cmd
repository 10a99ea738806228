sh -c "python3 {src}/tests/bytecode/vasm.py backtrace.s -o prog.exe --omit DBUG --raw DBUG=FFFFFFFF00000000 && VIRLARUNPARAM=b exec virlarun prog.exe"
