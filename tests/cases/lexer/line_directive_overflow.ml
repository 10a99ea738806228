let x = 1
#99999999999999999999 "foo.ml"
let y = 2
