let o = new c
let p = new M.c
