sh -c "sh lib/fixtures.sh && virlac -nopervasives io.zvo forward.zvo later.zvo -o prog || { test ! -e prog && exit 2; }"
