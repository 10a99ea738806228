sh -c "sh lib/fixtures.sh && virlac -pack -o p.zvo junk.zvo"
