sh -c "export LC_ALL=C; virlalex -q lexer_prog.mll && virlac lexer_prog.ml -o prog.exe && exec virlarun prog.exe"
