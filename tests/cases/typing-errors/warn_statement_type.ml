let f () = 1; ()
let g h = h (); ()
