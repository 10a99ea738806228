sh -c 'python3 src/gen.py early-warning > big.mli && virlaopt -c big.mli && mv big.zvi a.zvi && virlaopt -c -dparsetree big.mli 2> /dev/null && cmp a.zvi big.zvi && echo same'
