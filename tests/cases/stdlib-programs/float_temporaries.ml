(* Float results of calls consumed by the next operation, in each operand
   position, in loops long enough to overflow the x87 stack if a value were
   left on it; and a named intermediate, which holds a double (it overflows
   to infinity where an unnamed one in the same expression need not). *)
type r = { mutable x : float; mutable y : float }

let sub_left a b = sqrt b -. a
let sub_right a b = a -. sqrt b
let div_left a b = sqrt b /. a
let div_right a b = a /. sqrt b
let neg_abs a b = -. (abs_float (a -. sqrt b))
let nested a b = (a *. sqrt b) /. (sqrt a -. exp (b /. 100.))

(* Too large to be inlined: its result comes back boxed, and is read by the
   operation that uses it. *)
let h x = if x > 10. then x *. 1.5 +. 1. else x -. 2.5
let boxed_results a v =
  (h a -. v.(1)) +. (h a /. v.(2)) -. (v.(1) /. h a) +. h a *. h (a +. 1.)

let () =
  let t = [| 0.; 0.; 0.; 0.; 0.; 0. |] in
  let r = { x = 0.; y = 1. } in
  for i = 1 to 1000 do
    let a = float_of_int i and b = float_of_int (2 * i + 1) in
    t.(0) <- t.(0) +. sub_left a b;
    t.(1) <- t.(1) +. sub_right a b;
    t.(2) <- t.(2) +. div_left a b;
    t.(3) <- t.(3) +. div_right a b;
    t.(4) <- t.(4) +. neg_abs a b;
    t.(5) <- t.(5) +. nested a b;
    r.x <- sqrt (r.x +. a);
    r.y <- r.y *. 0.5 -. sqrt (r.y +. a);
    t.(0) <- t.(0) +. boxed_results a [| 1.; 3.; 7. |]
  done;
  Array.iteri (fun k v -> Printf.printf "%d: %.12g\n" k v) t;
  Printf.printf "record: %.12g %.12g\n" r.x r.y;
  let named x = let y = x *. 2. in y /. 2. in
  Printf.printf "named: %g\n" (named max_float)
