sh -c "export LC_ALL=C; virlac -nowendlelib -custom lib/callback_stub.c callbacks.ml -o prog.exe && exec ./prog.exe"
