sh -c "python3 {src}/tests/bytecode/vasm.py standalone.s --header {build}/lib/virla/dovoheader -o prog && exec ./prog"
