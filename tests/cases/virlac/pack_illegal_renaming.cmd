sh -c "sh lib/fixtures.sh && cp a.zvo c.zvo && virlac -pack -o p.zvo c.zvo"
