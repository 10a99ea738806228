let r = [/a
b
c/im]
let x = \
