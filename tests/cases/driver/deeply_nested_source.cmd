sh -c 'python3 src/deep.py 100000 > deep.ml && virlaopt -c deep.ml'
