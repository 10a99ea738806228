sh -c 'mkdir d.ml && exec virlaopt -c d.ml'
