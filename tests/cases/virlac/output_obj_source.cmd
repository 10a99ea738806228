sh -c "sh lib/fixtures.sh && virlac -output-obj -cc \"sh lib/keep.sh\" -nopervasives io.zvo hello.zvo -o prog.obj && head -n 16 kept.c && echo ... && tail -n 12 kept.c"
