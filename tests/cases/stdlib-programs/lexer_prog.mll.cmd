sh -c "export LC_ALL=C; virlalex -q lexer_prog.mll && virlac -nowendlelib lexer_prog.ml -o prog.exe && exec virlarun prog.exe"
