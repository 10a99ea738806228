module M = struct end
let o = new M.c
