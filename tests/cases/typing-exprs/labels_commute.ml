external ( + ) : int -> int -> int = "%addint"
let f ~x ~y = x + y
(* Commuted: the labelled arguments are matched by name. *)
let a = f ~y:1 ~x:2
(* Omitted: a skipped labelled parameter stays in the result type. *)
let b = f ~y:1
(* Total application without labels. *)
let c = f 1 2
let g ?(z = 0) ~x () = x + z
(* Eliminated: an unlabelled argument after the optional one erases it. *)
let d = g ~x:1 ()
let e = g ~x:1
let h = g ?z:(Some 3)
let i = g ~z:3 ~x:4 ()
(* An optional parameter eliminated when the argument is expected to be an
   unlabelled function. *)
let apply (k : unit -> int) = k ()
let j = apply (g ~x:5)
let k ?opt () = opt
let l = k ()
let m ~f = f ~a:1 ~b:2
let n = m ~f:(fun ~a ~b -> a + b)
