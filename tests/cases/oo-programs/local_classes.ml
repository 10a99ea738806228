(* Classes and objects made inside a function: their class table is built
   once and found again through the class-table cache on later calls. *)
class base = object
  val mutable n = 0
  method get = n
  method bump = n <- n + 1
end

let make k =
  let o = object
    inherit base as super
    method get = super#get + k
  end in
  o#bump;
  o

let counter_class start =
  let module M = struct
    class c = object
      val mutable v = start
      method next = v <- v + 1; v
    end
  end in
  new M.c

let () =
  List.iter (fun k -> print_int (make k)#get; print_newline ()) [ 10; 20; 30 ];
  let c1 = counter_class 0 and c2 = counter_class 100 in
  ignore c1#next;
  print_int c1#next; print_newline ();
  print_int c2#next; print_newline ()
