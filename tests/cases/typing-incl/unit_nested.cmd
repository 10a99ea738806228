sh -c 'cd units && virlaopt -c -nopervasives nested.mli && virlaopt -c -nopervasives -I . nested.ml'
