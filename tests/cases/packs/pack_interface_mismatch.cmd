sh -c "sh src/build.sh && cd src && virlac -c wrong.mli 2>/dev/null && { virlac -pack -o wrong.zvo a.zvo b.zvo c.zvo; code=$?; test ! -e wrong.zvo && exit $code; }"
