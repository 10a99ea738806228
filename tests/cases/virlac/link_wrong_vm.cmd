sh -c "sh lib/fixtures.sh && virlac -use-runtime ./nothere -nopervasives io.zvo hello.zvo -o prog"
