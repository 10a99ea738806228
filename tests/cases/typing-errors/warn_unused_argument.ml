external raise : exn -> 'a = "%raise"
external identity : 'a -> 'a = "%identity"
exception E
let f () = raise E 1
let g h = identity h 1
