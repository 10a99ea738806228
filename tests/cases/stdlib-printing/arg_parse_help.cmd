sh -c "export LC_ALL=C; virlac -nowendlelib arg_parse.ml -o prog.exe && exec virlarun prog.exe -v --help"
