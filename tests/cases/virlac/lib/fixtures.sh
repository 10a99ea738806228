# Writes the object files of the fixture units into the current directory
# (units built from instruction lists by tests/unit/bytecomp/test_units.cpp).
set -e
for u in io hello arith funs stub forward later unavailable stale a b user; do
  "$VIRLA_BUILD/tests/zvo_fixture" $u $u.zvo
done
printf 'not an object file at all' > junk.zvo
