sh -c 'cd units && virlaopt -c -nopervasives lib.mli && virlaopt -i -nopervasives -I . bad_user.mli'
