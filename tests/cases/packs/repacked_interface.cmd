sh -c "sh src/build.sh && cd src && virlac -pack -o p.zvo a.zvo b.zvo c.zvo && virlac -c user.ml 2>/dev/null && virlac -pack -o p.zvo a.zvo b.zvo c.zvo prims.zvo && virlac -o prog p.zvo user.zvo"
