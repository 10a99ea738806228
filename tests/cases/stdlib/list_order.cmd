virlaopt -i {src}/stdlib/list.mli
