sh -c "sh lib/fixtures.sh && virlac -use-runtime ./nothere -nopervasives io.zvo hello.zvo -o prog 2>&1 | tail -1 >&2; exit 2"
