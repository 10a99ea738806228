sh -c "virlaopt init_globals.ml -o prog && ./prog"
