# Compiles the case $2 with virlac -nopervasives (and $VIRLAC_FLAGS), links
# it after the units every case may use (the run-time declarations of the predefined types,
# the placeholders of recursive modules, the printing helpers) and runs it.
set -e
src=$1
case=$2
lib=$VIRLA_BUILD/lib/virla
virlac -nostdlib -I "$lib" -nopervasives -nobuiltintypes -c -o builtintypes "$src/stdlib/builtintypes.ml"
cp lib/io.ml lib/dovointernalMod.ml .
virlac -nopervasives -c dovointernalMod.ml
virlac -nopervasives -c io.ml
virlac -nopervasives $VIRLAC_FLAGS -c "$case"
virlac -nopervasives builtintypes.zvo dovointernalMod.zvo io.zvo "${case%.ml}.zvo" -o prog
exec ./prog
