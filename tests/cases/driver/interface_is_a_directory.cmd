sh -c 'mkdir d.mli && exec virlaopt -c -dparsetree d.mli'
