virlac -c label_clash.ml
