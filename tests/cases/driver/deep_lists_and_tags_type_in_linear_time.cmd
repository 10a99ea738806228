sh -c 'for k in "list 50000" "tags 20000"; do set -- $k; python3 src/hostile_types.py $1 $2 > $1.ml && timeout 10 virlaopt -i $1.ml > /dev/null || echo "$1: exit $?"; done; echo checked'
