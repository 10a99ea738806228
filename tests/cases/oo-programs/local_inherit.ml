(* A class inheriting from a class of the same function: its table cache is
   keyed by the parent's class initialiser (a new one on every call). *)
let make k =
  let module M = struct
    class a = object val v : int = k method v = v method w = 1 end
    class b = object inherit a as super method v = super#v * 2 method both = (new a)#v + v end
  end in
  let o = new M.b in
  o#v + o#both + o#w

let () =
  print_int (make 1); print_newline ();
  print_int (make 5); print_newline ()
