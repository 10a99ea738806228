(* The elementary float functions on ordinary and special arguments, called
   directly (native code passes unboxed doubles) and as values (through a
   closure); every result printed with all its digits. *)
let show name r = Printf.printf "%s %.17g\n" name r

let unary = [
  "sqrt", sqrt; "exp", exp; "log", log; "log10", log10; "cos", cos; "sin", sin;
  "tan", tan; "acos", acos; "asin", asin; "atan", atan; "cosh", cosh;
  "sinh", sinh; "tanh", tanh; "ceil", ceil; "floor", floor ]

let binary = [ "**", ( ** ); "atan2", atan2; "mod_float", mod_float ]

let args = [ 0.; -0.; 0.5; -1.5; 2.; 1e300; -1e-310; infinity; neg_infinity ]

let () =
  List.iter (fun (name, f) -> List.iter (fun x -> show name (f x)) args) unary;
  List.iter (fun (name, f) ->
      List.iter (fun (x, y) -> show name (f x y))
        [ (2., 10.); (-8., 1. /. 3.); (0., 0.); (7.5, -2.); (1e300, 1e-300); (infinity, 2.); (-1., infinity) ])
    binary;
  let x = float_of_string "2.25" and y = float_of_string "-0.75" in
  show "sqrt" (sqrt x); show "exp" (exp y); show "log" (log x); show "log10" (log10 x);
  show "cos" (cos y); show "sin" (sin y); show "tan" (tan y); show "acos" (acos y);
  show "asin" (asin y); show "atan" (atan y); show "cosh" (cosh y); show "sinh" (sinh y);
  show "tanh" (tanh y); show "ceil" (ceil y); show "floor" (floor y);
  show "**" (x ** y); show "atan2" (atan2 x y); show "mod_float" (mod_float x y);
  show "nested" (sqrt (x *. x +. sqrt (exp y)) ** floor (x +. 1.));
  print_endline (if classify_float (sqrt (-1.)) = FP_nan then "nan" else "not nan")
