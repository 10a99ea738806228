sh -c "sh lib/fixtures.sh && virlac -use-runtime $VIRLA_BUILD/bin/virlarun -nopervasives io.zvo hello.zvo -o prog && virlarun prog"
