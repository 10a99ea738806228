sh -c "sh lib/fixtures.sh && virlac -nopervasives io.zvo stale.zvo -o prog"
