sh -c 'python3 src/deep.py 200000 > deep.ml && virlaopt -c deep.ml'
