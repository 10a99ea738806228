sh -c "sh lib/fixtures.sh && virlac -a io.zvo junk.zvo -o l.zva || { test ! -e l.zva && exit 2; }"
