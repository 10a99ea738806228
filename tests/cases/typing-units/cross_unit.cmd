sh -c 'cd units && virlaopt -c -nopervasives lib.mli && ls lib.zvi && virlaopt -i -nopervasives -I . user.mli && virlaopt -c -nopervasives -I . user.mli && ls user.zvi'
