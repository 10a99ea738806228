sh -c 'python3 src/hostile_types.py record 50000 > record.ml && timeout 10 virlaopt -i record.ml > /dev/null || echo "record: exit $?"; echo checked'
