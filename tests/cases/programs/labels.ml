open Io
external ( + ) : int -> int -> int = "%addint"
external ( * ) : int -> int -> int = "%mulint"
let scale ~factor x = factor * x
let shift ?(by = 100) x = x + by
let window ?(left = 1) ?(right = 2) ~width () = left + right * width
let opt_sum ?first ?second () =
  (match first with None -> 0 | Some n -> n) + (match second with None -> 0 | Some n -> n)
let () =
  print_int_line (scale ~factor:3 7);
  print_int_line (scale 7 ~factor:4);
  print_int_line (shift 1);
  print_int_line (shift ~by:5 1);
  print_int_line (window ~width:10 ());
  print_int_line (window ~right:3 ~width:10 ());
  print_int_line (window ~width:10 ~left:0 ());
  let w = window ~right:5 in
  print_int_line (w ~width:2 ());
  print_int_line (opt_sum ~second:4 ());
  print_int_line (opt_sum ?first:(Some 1) ?second:None ());
  let f = scale ~factor:2 in
  print_int_line (f 21)
