sh -c 'python3 src/gen.py early-warning late-warning > big.mli && virlaopt -c -nopervasives -warn-error +C big.mli; c=$?; ls big.zvi 2> /dev/null; exit $c'
