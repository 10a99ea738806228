sh -c "virlac -a nothere.zvo -o l.zva"
