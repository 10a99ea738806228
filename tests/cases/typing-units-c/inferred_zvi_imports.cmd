sh -c 'cd units && virlaopt -c -nopervasives lib.ml && virlaopt -c -nopervasives -I . user.ml && cp lib_v2.ml lib.ml && virlaopt -c -nopervasives lib.ml && virlaopt -c -nopervasives -I . third.ml'
