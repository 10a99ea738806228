sh -c 'cd units && virlaopt -c -nopervasives lib.ml && virlaopt -i -nopervasives -I . user.ml && virlaopt -c -nopervasives -I . user.ml && ls lib.* user.*'
