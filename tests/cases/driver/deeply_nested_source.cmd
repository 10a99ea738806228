sh -c 'python3 src/deep.py 100000 f > deep.ml && virlaopt -c deep.ml'
