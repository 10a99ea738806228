(* The class would be used while it is being defined. *)
class c = let o = new c in object method x : c = o end
