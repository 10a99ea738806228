sh -c "sh lib/fixtures.sh && virlac -custom -cc false -nopervasives io.zvo hello.zvo -o prog"
