sh -c 'python3 src/gen.py early-warning late-error > big.mli && virlaopt -i -nopervasives big.mli > /dev/null'
