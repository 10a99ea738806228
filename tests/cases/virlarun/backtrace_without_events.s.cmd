sh -c "python3 {src}/tests/bytecode/vasm.py backtrace_without_events.s -o prog.exe && exec virlarun -b prog.exe"
