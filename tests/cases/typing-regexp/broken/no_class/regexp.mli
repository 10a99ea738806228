(* A Regexp without the class result *)
type 'a t
