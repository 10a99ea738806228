sh -c "python3 {src}/tests/bytecode/vasm.py backtrace.s -o prog.exe --omit DBUG --raw DBUG=00000001000000008495A6BE00000001000000000000000100000001FF && VIRLARUNPARAM=b exec virlarun prog.exe"
