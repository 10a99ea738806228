(* Classes that re-export or apply another class, a private method. *)
class point x y = object
  val x = x
  val y = y
  method sum = x + y
end
class p2 = point
class origin = point 0 0
class p3 x = object
  inherit point x 3 as super
  method sum = super#sum * 10
end
let () =
  print_int (new p2 1 2)#sum; print_newline ();
  print_int (new origin)#sum; print_newline ();
  print_int (new p3 1)#sum; print_newline ();
  let o = object (self) val mutable k = 1 method private inc = k <- k + 1 method go = self#inc; self#inc; k end in
  print_int o#go; print_newline ()
