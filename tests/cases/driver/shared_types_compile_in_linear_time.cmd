sh -c 'python3 src/hostile_types.py share 200 > share.ml && ulimit -v 600000 && timeout 10 virlac -c share.ml -o share.zvo && echo compiled'
