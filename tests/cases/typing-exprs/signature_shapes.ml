(* Types whose printing gives up part-way through a plain walk must name
   their variables as if the walk had never started. *)
let pair x y = (x, y, [x], Some y)
let tagged x y = (y, x, `Tag x)
let objected x y = (y, fun o -> o#m x)
let polyrec (r : < f : 'a. 'a -> 'b >) x = (x, r)
let opt ?(o = 1) x y = (x, y, o)
let opt_tag ?o x = (x, match o with Some `A -> 1 | _ -> 2)
let shared x = let l = [x] in (l, l, x)
let deep x =
  [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[x]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]
let deep_then_tag x y =
  ([[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[x]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]], y, `T y)
let weak = ref []
let weak_fun = List.map (fun x -> x)
