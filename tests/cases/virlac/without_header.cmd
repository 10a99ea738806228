sh -c "sh lib/fixtures.sh && virlac -nostdlib -nopervasives io.zvo hello.zvo -o prog && virlarun prog"
