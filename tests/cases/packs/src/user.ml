let area = function P.C.Circle r -> 3 * r * r | P.C.Square s -> s * s
let check s = if area s > 100 then raise (P.C.Bad_shape "too big") else area s
let () =
  print_endline (P.B.describe ());
  print_endline (P.A.describe P.A.base);
  let p = { P.C.x = 1; y = 2 } in
  print_int (P.C.add p.P.C.x p.P.C.y); print_newline ();
  print_int (check (P.C.Circle 2)); print_newline ();
  (try ignore (check (P.C.Square 11)) with P.C.Bad_shape m -> print_endline ("caught " ^ m));
  print_endline (Printexc.to_string (P.C.Bad_shape "x"))
