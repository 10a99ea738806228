let x = 1
   # 7
let y = \
