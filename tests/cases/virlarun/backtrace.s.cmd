sh -c "python3 {src}/tests/bytecode/vasm.py backtrace.s -o prog.exe && VIRLARUNPARAM=b exec virlarun prog.exe"
