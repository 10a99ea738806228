sh -c "sh lib/fixtures.sh && virlac -nopervasives io.zvo -o plain && python3 lib/sections.py plain && virlac -g -nopervasives io.zvo -o dbg && python3 lib/sections.py dbg | tail -n 1"
