sh -c "sh lib/fixtures.sh && virlac -nopervasives io.zvo hello.zvo arith.zvo funs.zvo && ./dovoprog.exe"
