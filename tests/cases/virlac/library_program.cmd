sh -c "sh lib/fixtures.sh && virlac -a io.zvo hello.zvo -o l1.zva && virlac -a -linkall l1.zva arith.zvo funs.zvo -o all.zva && virlac -nopervasives all.zva -o prog && ./prog"
