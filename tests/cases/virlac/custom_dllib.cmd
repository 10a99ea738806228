sh -c "sh lib/fixtures.sh && virlac -custom -nopervasives lib/stubs.c io.zvo stub.zvo -o prog.x && ./prog.x"
