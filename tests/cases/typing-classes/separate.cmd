sh -c 'cd units && virlaopt -c -nopervasives shapes.mli && virlaopt -i -nopervasives -I . user.ml'
