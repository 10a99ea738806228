sh -c "sh lib/fixtures.sh && virlac -a -linkall io.zvo arith.zvo -o lib.zva && virlac -nopervasives lib.zva hello.zvo -o prog && ./prog"
