sh -c "sh src/build.sh && cd src && virlac -pack -o q.zvo a.zvo prims.zvi && virlac -o prog q.zvo pure_user.ml 2>/dev/null && virlarun prog"
