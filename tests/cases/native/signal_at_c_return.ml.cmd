sh -c "virlaopt signal_at_c_return.ml -o prog && ./prog"
