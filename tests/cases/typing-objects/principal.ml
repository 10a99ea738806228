(* Under -principal a polymorphic method whose type is not known to be
   generic at the call warns; one known from an annotation does not. *)
let f o = ignore (o : < id : 'a. 'a -> 'a >); o#id 1
let g (o : < id : 'a. 'a -> 'a >) = o#id
