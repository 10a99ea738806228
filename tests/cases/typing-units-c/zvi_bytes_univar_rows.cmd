sh -c 'cd units && virlaopt -c -nopervasives univar_rows.mli && md5sum univar_rows.zvi && virlaopt -i -nopervasives univar_rows.mli'
