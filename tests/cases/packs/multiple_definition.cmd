sh -c "sh src/build.sh && cd src && virlac -pack -o p.zvo a.zvo a.zvo"
