type 'a r = { f : 'a }
type 'a m = { mutable g : 'a; h : int }
type p = { id : 'a. 'a -> 'a; k : int }
let nest = { f = { f = { f = (1, "one") } } }
let weak = { f = { f = ref [] } }
let poly = { f = { f = [] } }
let fn = { f = { f = fun x -> x } }
let applied = { f = { f = (fun x -> x) (fun y -> y) } }
let mixed = { f = { g = { f = None }; h = 2 } }
let with_poly = { f = { id = (fun x -> x); k = 3 } }
let inner_let = { f = { f = let id x = x in (id 1, id "a") } }
let copied = { mixed.f with g = { f = Some 1 } }
let ill = { f = (fun () -> ()) }
let local = { f = let module M = struct type t = A end in M.A = M.A }
let set x = x.f.g <- x.f.g; x
