(* An implementation less general than the scheme's run-time form. *)
generic val f : {'a} => 'a -> 'b -> 'b = (fun g -> g) (fun t x y -> y)
