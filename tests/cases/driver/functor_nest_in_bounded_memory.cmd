sh -c 'python3 src/hostile_types.py functor 10000 > nest.ml && ulimit -v 600000 && virlaopt -c nest.ml && echo compiled'
