sh -c 'python3 src/hostile_types.py let 100000 > nest.ml && timeout 10 virlaopt -i nest.ml'
