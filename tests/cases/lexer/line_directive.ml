# 42 "foo.ml"
let x = \
