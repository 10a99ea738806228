sh -c "sh src/build.sh && cd src && { virlac -pack -o p.zvo a.zvo b.zvo c.zvi; code=$?; test ! -e p.zvo && exit $code; }"
