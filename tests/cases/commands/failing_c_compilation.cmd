sh -c 'virlaopt -c src/bad.c 2> /dev/null; echo exit $?; ls'
