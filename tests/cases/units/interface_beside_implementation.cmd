sh -c "printf 'type t = int\n' > g.mli && printf 'type t = int\n' > g.ml && virlac -nopervasives -c g.mli && test ! -e g.zvo && echo interface only"
