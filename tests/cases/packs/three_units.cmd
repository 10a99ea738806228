sh -c "sh src/build.sh && cd src && virlac -pack -o p.zvo a.zvo b.zvo c.zvo && test -f p.zvi && virlac -o prog p.zvo user.ml 2>/dev/null && virlarun prog"
