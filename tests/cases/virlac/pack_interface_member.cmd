sh -c "sh lib/fixtures.sh && touch c.zvi && virlac -pack -o p.zvo a.zvo c.zvi b.zvo && virlac -nopervasives io.zvo p.zvo user.zvo -o prog && ./prog"
