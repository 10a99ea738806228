# Compiles the helper units every case links: the run-time declarations of
# the predefined types and the printing helpers of the programs suite.
set -e
src=$1
virlac -nostdlib -I "$VIRLA_BUILD/lib/virla" -nopervasives -nobuiltintypes -c -o builtintypes "$src/stdlib/builtintypes.ml"
cp "$src/tests/cases/programs/lib/io.ml" io.ml
virlac -nopervasives -c io.ml
