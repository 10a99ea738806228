(* A module's global block holds young values while the module is being
   initialised: the functor's result here, which the loop below keeps
   using across many minor collections. *)
module F (X : sig val cmp : int -> int -> int end) = struct
  type t = E | N of t * int * t
  let rec add x = function
    | E -> N (E, x, E)
    | N (l, v, r) as t ->
        let c = X.cmp x v in
        if c = 0 then t else if c < 0 then N (add x l, v, r) else N (l, v, add x r)
  let rec size = function E -> 0 | N (l, _, r) -> size l + 1 + size r
end
module M = F (struct let cmp = compare end)
let () =
  let s = ref M.E in
  for i = 1 to 200000 do s := M.add (i * 7919 land 4095) !s done;
  print_int (M.size !s);
  print_newline ()
