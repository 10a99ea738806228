sh -c 'cd units && virlaopt -c -nopervasives counter.ml; c=$?; ls counter.*; exit $c'
