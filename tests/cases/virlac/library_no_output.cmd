sh -c "virlac -a io.zvo"
