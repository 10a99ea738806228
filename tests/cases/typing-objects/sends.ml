external ( + ) : int -> int -> int = "%addint"
(* A send on an unknown type opens an object type with the method. *)
let f x = x#m
let g x = x#m + 1
let both o = (o#a : int) + o#b 1
let chain o = o#get#set 0
(* Sends on annotated object types, open and closed. *)
let get (o : < m : int; .. >) = o#m
let get_closed (o : < m : int; n : string >) = o#n
(* A polymorphic method is instantiated afresh at each call. *)
let poly (o : < id : 'a. 'a -> 'a >) = (o#id 1, o#id "s")
(* The method type of a send is monomorphic once inferred. *)
let mono o = let a = o#id 1 in a
