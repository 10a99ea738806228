virlaopt -c
