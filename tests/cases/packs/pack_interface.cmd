sh -c "sh src/build.sh && cd src && virlac -c hide.mli 2>/dev/null && virlac -pack -o hide.zvo a.zvo b.zvo c.zvo && virlac -o prog hide.zvo hide_user.ml 2>/dev/null && virlarun prog"
