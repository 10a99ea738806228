sh -c 'cd units && printf "not an interface at all" > lib.zvi && virlaopt -i -nopervasives -I . user.mli'
