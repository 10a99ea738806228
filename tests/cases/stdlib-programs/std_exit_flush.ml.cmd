sh -c "export LC_ALL=C; virlac -nowendlelib std_exit_flush.ml -o prog.exe && virlarun prog.exe && cat out.txt"
