sh -c "virlac -pack -o p.zvo nothere.zvo"
