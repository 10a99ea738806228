sh -c "python3 {src}/tests/bytecode/vasm.py bad_global_field.s -o p.exe && exec virlarun p.exe"
