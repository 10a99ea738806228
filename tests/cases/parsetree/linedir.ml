let a = 1
# 10 "other.ml"
let b = [2;
  3]
# 3 "linedir.ml"
let c = a
