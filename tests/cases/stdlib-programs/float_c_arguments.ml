(* Floats passed to C functions that take them unboxed, from a named
   variable, a record field, an array element and a computed value, in
   both argument positions: a swapped word or argument changes the
   result. *)
type point = { px : float; py : float }

let () =
  let y = 0.75 and x = -2.5 in
  let p = { px = 3.25; py = -1.125 } in
  let a = [| 1e-3; 7.0; -0.5 |] in
  let show s v = Printf.printf "%s %.17g\n" s v in
  show "vars" (atan2 y x);
  show "swapped" (atan2 x y);
  show "fields" (atan2 p.py p.px);
  show "array" (atan2 a.(1) a.(2));
  show "mixed" (atan2 (y *. p.px) a.(0));
  show "sqrt" (sqrt (p.px *. p.px +. p.py *. p.py));
  let d = y -. x in
  show "let" (sqrt d +. atan2 d y)
