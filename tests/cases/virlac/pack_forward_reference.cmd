sh -c "sh lib/fixtures.sh && virlac -pack -o p.zvo b.zvo a.zvo || { test ! -e p.zvo && exit 2; }"
