sh -c "sh src/build.sh && cd src && printf junk > c.zvo && virlac -pack -o p.zvo a.zvo c.zvo"
