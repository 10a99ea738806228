sh -c 'cd units && truncate -s 1G lib.zvi && ulimit -v 700000 && exec virlaopt -i -nopervasives -I . user.mli'
