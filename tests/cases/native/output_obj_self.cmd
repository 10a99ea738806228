sh -c "cp lib/embedded.ml m.ml && ! virlaopt -output-obj -o m.obj m.ml && ! virlaopt -o m.obj m.ml && virlaopt -output-obj -o whole.obj m.zvx && test -s whole.obj"
