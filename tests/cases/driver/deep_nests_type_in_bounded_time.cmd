sh -c 'for k in list record app; do python3 src/hostile_types.py $k 10000 > $k.ml && timeout 10 virlaopt -i $k.ml > /dev/null || echo "$k: exit $?"; done; echo checked'
