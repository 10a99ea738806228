sh -c 'cd units && virlaopt -c -nopervasives missing.mli && virlaopt -c -nopervasives -I . missing.ml'
