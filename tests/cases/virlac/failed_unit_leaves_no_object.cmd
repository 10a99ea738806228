sh -c "printf 'let x : int = \"s\"\n' > unit.ml && echo stale > unit.zvo && virlac -nopervasives -c unit.ml; rc=$?; test ! -e unit.zvo && exit $rc"
