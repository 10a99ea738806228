(* Lets around a class body run once, when the class is defined; a let of
   the class's own group is allowed when it only makes a function. *)
class c =
  let made = ref 0 in
  let make () = new c in
  object
    val id = (incr made; !made)
    method id = id
    method fresh = make ()
    method count = !made
  end

let () =
  let a = new c in
  let b = a#fresh in
  print_int a#id; print_int b#id; print_int b#fresh#count; print_newline ()
