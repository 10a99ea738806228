external raise : exn -> 'a = "%raise"
exception E
let f () = raise E; 1
