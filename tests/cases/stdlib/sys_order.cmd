virlaopt -i {src}/stdlib/sys.mli
