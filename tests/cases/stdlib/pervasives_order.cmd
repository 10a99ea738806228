virlaopt -nopervasives -i {src}/stdlib/pervasives.mli
