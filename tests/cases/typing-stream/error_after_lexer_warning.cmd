sh -c 'python3 src/gen.py early-error late-warning > big.mli && virlaopt -c -nopervasives big.mli'
