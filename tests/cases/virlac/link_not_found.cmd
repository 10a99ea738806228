sh -c "virlac -nopervasives nothere.zvo -o prog"
