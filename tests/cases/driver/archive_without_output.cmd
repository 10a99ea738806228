virlaopt -a a.zvx
