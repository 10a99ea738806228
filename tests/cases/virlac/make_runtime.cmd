sh -c "sh lib/fixtures.sh && virlac -make-runtime -nopervasives io.zvo -o myrt && virlac -nostdlib -nopervasives io.zvo hello.zvo -o prog && ./myrt.exe prog"
