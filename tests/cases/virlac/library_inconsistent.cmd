sh -c "sh lib/fixtures.sh && virlac -a io.zvo stale.zvo -o l.zva"
