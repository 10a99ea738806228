sh -c "export LC_ALL=C; unset TEMP; virlac -nowendlelib file_names.ml -o prog.exe && exec virlarun prog.exe"
