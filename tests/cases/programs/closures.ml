open Io
external ( + ) : int -> int -> int = "%addint"
external ( * ) : int -> int -> int = "%mulint"
external ignore : 'a -> unit = "%ignore"
external array_get : 'a array -> int -> 'a = "%array_safe_get"
type 'a cell = { mutable contents : 'a }
let make_adder a = fun b -> fun c -> a + b * c
let compose f g x = f (g x)
let twice f = compose f f
let counter () =
  let r = { contents = 0 } in
  (fun () -> r.contents <- r.contents + 1; r.contents), (fun () -> r.contents)
let () =
  let add1 = make_adder 1 in
  let add1_times2 = add1 2 in
  print_int_line (add1_times2 5);
  print_int_line (make_adder 10 3 4);
  print_int_line (twice (twice (fun x -> x * 2)) 1);
  let level1 x = let level2 y = let level3 z = x + y + z in level3 in level2 in
  print_int_line (level1 100 20 3);
  let next, get = counter () in
  ignore (next ()); ignore (next ());
  print_int_line (get ());
  let fs = [| (fun x -> x + 1); (fun x -> x * 10) |] in
  print_int_line (fs.(1) (fs.(0) 4))
