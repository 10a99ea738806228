external ignore : 'a -> unit = "%ignore"
(* Under -principal, one warning per application whose function type is
   known only through unification, not from an annotation. *)
let commuting f = ignore (f : a:int -> b:int -> int); f ~b:1 ~a:2
let optional f = ignore (f : ?x:int -> unit -> int); f ~x:1 ()
let eliminated f = ignore (f : ?x:int -> unit -> int); f ()
let commuted f = ignore (f : a:int -> b:int -> int); f ~b:1
let argument f = ignore (f : ?x:int -> unit -> int); (fun (g : unit -> int) -> g ()) f
(* Known from an annotation: nothing to warn. *)
let annotated (f : a:int -> b:int -> int) = f ~b:1 ~a:2
let g ~a ~b = (a : int)
let plain = g ~b:1 ~a:2
