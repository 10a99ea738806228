sh -c 'cd units && virlaopt -c -nopervasives groups.mli && md5sum groups.zvi && virlaopt -i -nopervasives groups.mli'
