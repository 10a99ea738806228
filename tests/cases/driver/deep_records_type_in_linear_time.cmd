sh -c 'for k in record record_first record_last; do python3 src/hostile_types.py $k 50000 > $k.ml && timeout 10 virlaopt -i $k.ml > /dev/null || echo "$k: exit $?"; done; echo checked'
