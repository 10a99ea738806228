sh -c "sh lib/fixtures.sh && virlac -nopervasives io.zvo hello.zvo -o prog && ./prog"
