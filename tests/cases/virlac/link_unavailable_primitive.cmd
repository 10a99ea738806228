sh -c "sh lib/fixtures.sh && virlac -nopervasives unavailable.zvo -o prog"
