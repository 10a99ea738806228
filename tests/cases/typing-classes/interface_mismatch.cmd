sh -c 'cd units && virlaopt -c -nopervasives bad.mli && virlaopt -c -nopervasives bad.ml'
