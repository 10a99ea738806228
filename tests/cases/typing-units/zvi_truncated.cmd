sh -c 'cd units && virlaopt -c -nopervasives lib.mli && head -c 40 lib.zvi > cut.zvi && mv cut.zvi lib.zvi && virlaopt -i -nopervasives -I . user.mli'
