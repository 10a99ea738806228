sh -c "sh lib/fixtures.sh && $VIRLA_BUILD/tests/zvo_fixture -g funs funs.zvo && virlac -g -nopervasives io.zvo funs.zvo -o prog && ./prog"
