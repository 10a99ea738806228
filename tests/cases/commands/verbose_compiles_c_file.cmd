sh -c 'virlaopt -verbose -c src/foo.c 2> err; c=$?; sed "s#$VIRLA_BUILD#BUILD#" err; ls *.obj; exit $c'
