let id = generic | : 'a -> 'b => (fun x -> x)
