(* Functional update copies the object: the original keeps its fields. *)
class point x0 = object
  val x = x0
  method x = x
  method moved d = {< x = x + d >}
end

let () =
  let p = new point 1 in
  let q = p#moved 10 in
  let r = q#moved 100 in
  print_int p#x; print_newline ();
  print_int q#x; print_newline ();
  print_int r#x; print_newline ();
  print_endline (if p == q then "same" else "distinct");
  print_endline (if p = p then "equal" else "unequal");
  print_endline (if p = q then "equal" else "unequal")
