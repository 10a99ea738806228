sh -c 'python3 src/long_token.py 16000000 > t.ml && exec virlaopt -c t.ml'
