virlaopt -o
