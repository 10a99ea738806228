sh -c "python3 {src}/tests/bytecode/vasm.py global_field_in_range.s -o p.exe && exec virlarun p.exe"
