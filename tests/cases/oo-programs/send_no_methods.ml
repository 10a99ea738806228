(* A forwarding method whose receiver has no public method at all: the
   cached send has no tag to find and raises Not_found, as the runtime's own
   method lookup does, instead of calling an empty slot. *)
let empty : < foo : int > = Obj.magic (object end)

class forward = object
  method s = empty#foo
end

let () =
  try ignore ((new forward)#s); print_endline "found"
  with Not_found -> print_endline "Not_found"
