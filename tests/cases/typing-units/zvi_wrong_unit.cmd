sh -c 'cd units && virlaopt -c -nopervasives lib.mli && cp lib.zvi other.zvi && printf "type t = Other.t\n" > x.mli && virlaopt -i -nopervasives -I . x.mli'
