let rec f x = if x then f x else 0
and g = 1
let _ = let x = 1 and y = 2 in x + y
let _ = let rec f = fun x -> x in f
let _ = let module M = N in M.x
let _ = let module M (X : S) : T = struct end in 0
let _ = match x with A -> 0 | B -> 1
let _ = try f x with Not_found -> 0 | _ -> 1
let _ = while c do s done
let _ = for i = 0 to 10 do f i done; for i = 10 downto 0 do () done
let _ = (a; b; c;)
let _ = assert false, assert x, lazy y
let _ = ignore (assert (f x))
let _ = (e)
let () = ()
let _ = 1
let rec _ = 2
let _ = 3 and _ = 4;;
1 + 2;;
f x;;
let x = 5;;
