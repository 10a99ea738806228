sh -c 'cd units && virlaopt -c -nopervasives cell.mli && cp cell.zvi declared.zvi && virlaopt -c -nopervasives cell.ml && cmp declared.zvi cell.zvi && echo "checked against cell.mli"'
