sh -c 'cd units && virlaopt -c -nopervasives counter.mli && virlaopt -c -nopervasives -I . counter.ml && echo checked'
