sh -c "sh lib/fixtures.sh && virlac -a io.zvo arith.zvo -o lib.zva && virlac -nopervasives lib.zva hello.zvo -o prog && ./prog"
