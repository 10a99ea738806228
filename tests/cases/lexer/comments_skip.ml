(* nested (* comments *) with "a string *)" and '"' *)
let s = "ok" (* '\999' "\999" *)
let t = \
