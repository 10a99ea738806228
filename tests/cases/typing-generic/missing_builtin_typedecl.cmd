sh -c 'mkdir l && cp "$(virlaopt -where)/rtype.zvi" l/ && virlac -nostdlib -I l -nopervasives -c inputs/missing_builtin_typedecl.ml'
