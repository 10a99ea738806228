sh -c 'mkdir empty && virlaopt -nostdlib -I empty -nopervasives -nobuiltintypes -c -o empty/builtintypes.zvi {src}/stdlib/builtintypes.mli && ls empty'
