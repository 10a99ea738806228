sh -c 'python3 src/gen.py early-warning early-error late-syntax > big.mli && virlaopt -c -nopervasives big.mli'
