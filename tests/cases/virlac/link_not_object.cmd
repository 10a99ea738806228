sh -c "sh lib/fixtures.sh && virlac -nopervasives io.zvo junk.zvo -o prog"
