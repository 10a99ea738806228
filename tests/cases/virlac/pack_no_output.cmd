sh -c "virlac -pack a.zvo"
