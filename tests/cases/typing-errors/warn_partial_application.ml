external ignore : 'a -> unit = "%ignore"
external ( + ) : int -> int -> int = "%addint"
let a () = ignore (fun x -> x)
let b () = ( + ) 1; ()
let c f = f 1; ()
