sh -c 'python3 src/gen.py early-warning late-warning > big.mli && virlaopt -c -nopervasives big.mli'
