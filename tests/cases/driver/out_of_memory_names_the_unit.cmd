sh -c 'python3 src/big_tree.py 500000 > tree.ml && (ulimit -v 120000; exec virlaopt -c tree.ml) 2> err; echo $?; grep -c "^Out of memory while compiling tree.ml (pass [a-z ]*)$" err; tail -n 1 err'
