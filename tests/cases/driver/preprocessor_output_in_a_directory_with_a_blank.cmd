sh -c 'mkdir "t mp" && TEMP="t mp" virlaopt -verbose -S -c -pp cat src/a.ml 2> err; c=$?; sed "s/dovopp[0-9a-f]*/dovoppXXXXXX/" err; ls "t mp"; exit $c'
