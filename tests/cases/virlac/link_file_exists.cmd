sh -c "sh lib/fixtures.sh && touch prog.c && virlac -output-obj -nopervasives io.zvo hello.zvo -o prog.obj"
