sh -c "printf 'type t\nval x : int\n' > f.mli && virlac -nopervasives -c f.mli && test -e f.zvi && test ! -e f.zvo && test ! -e f.zvx && test ! -e f.obj && echo no object"
