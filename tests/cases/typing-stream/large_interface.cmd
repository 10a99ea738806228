sh -c 'python3 src/gen.py > big.mli && virlaopt -i big.mli > a.txt && wc -l < a.txt && virlaopt -c big.mli && ls big.zvi'
