external ( + ) : int -> int -> int = "%addint"
(* More arguments than a few: labelled ones given in reverse order, with
   unlabelled ones between them, matched by name and by position. *)
let f ~a ~b ~c ~d p ~e ~f ~g q ~h = a + b + c + d + p + e + f + g + q + h
let x = f ~h:8 ~g:7 ~f:6 1 ~e:5 ~d:4 ~c:3 2 ~b:2 ~a:1
let y = f 1 ~h:8 2 ~g:7 ~f:6
let z = f ~a:1 ~b:2 ~c:3 ~d:4 ~e:5 ~f:6 ~g:7 ~h:8
(* Past the known arrows: the result of a function that returns a function. *)
let k a b c d e f g h = fun i j -> a + b + c + d + e + f + g + h + i + j
let w = k 1 2 3 4 5 6 7 8 9 10
let v = (fun r -> r) k 1 2 3 4 5 6 7 8 9
