sh -c "sh lib/fixtures.sh && virlac -custom -nopervasives io.zvo hello.zvo funs.zvo -o prog && ./prog.exe"
