sh -c 'python3 src/deep.py 2000 > deep.ml && ulimit -v 350000 && { virlaopt -c -dparsetree deep.ml 2>&1; echo "exit code $?"; } | cksum'
