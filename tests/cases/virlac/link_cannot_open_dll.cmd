sh -c "sh lib/fixtures.sh && virlac -nopervasives -dllib -lnothere io.zvo hello.zvo -o prog"
