sh -c "sh lib/fixtures.sh && virlac -nopervasives -I $VIRLA_BUILD/tests -dllib -lvirlactest -dllpath $VIRLA_BUILD/tests io.zvo stub.zvo -o prog && ./prog"
