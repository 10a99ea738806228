sh -c "sh src/build.sh && cd src && cp a.zvo c.zvo && virlac -pack -o p.zvo c.zvo"
