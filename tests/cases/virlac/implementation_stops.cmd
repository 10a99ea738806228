sh -c "cp lib/unit.ml unit.ml && virlac -c unit.ml; rc=$?; test ! -e unit.zvo && exit $rc"
