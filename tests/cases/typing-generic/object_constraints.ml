let pr = generic (fun (o : < a : int >) -> ()) | (fun (o : < b : int >) -> ())
let f (x : < a : int; .. >) (y : < b : int; .. >) = pr x; pr y
