sh -c "cd src && virlac -pack -o p.zvo a.ml b.ml c.mli 2>/dev/null && virlac -o prog p.zvo user.ml 2>/dev/null && virlarun prog"
