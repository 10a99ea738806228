(* An instance variable cannot stand in a run-time type. *)
let o = object val v = [: int :] method m = [: ^v list :] end
