sh -c "sh lib/fixtures.sh && virlac -a -linkall unavailable.zvo -o l.zva && virlac -nopervasives l.zva -o prog"
