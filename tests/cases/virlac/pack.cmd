sh -c "sh lib/fixtures.sh && virlac -pack -o p.zvo a.zvo b.zvo && virlac -nopervasives io.zvo p.zvo user.zvo -o prog && ./prog"
