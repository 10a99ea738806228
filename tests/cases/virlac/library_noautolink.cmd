sh -c "sh lib/fixtures.sh && virlac -a -linkall -dllib -lvirlactest io.zvo stub.zvo -o s.zva && virlac -noautolink -nopervasives -I $VIRLA_BUILD/tests s.zva -o prog"
