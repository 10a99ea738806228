sh -c 'virlaopt -c src/bad.c 2> /dev/null; echo exit $?; test -e bad.obj && echo object left || echo no object'
