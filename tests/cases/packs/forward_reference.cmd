sh -c "sh src/build.sh && cd src && { virlac -pack -o p.zvo b.zvo a.zvo; code=$?; test ! -e p.zvo && exit $code; }"
