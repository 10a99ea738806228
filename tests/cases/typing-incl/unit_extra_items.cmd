sh -c 'cd units && virlaopt -c -nopervasives extra.mli && virlaopt -c -nopervasives -I . extra.ml && echo checked'
