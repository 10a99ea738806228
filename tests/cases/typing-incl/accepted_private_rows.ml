module M : sig type t = private [> `A ] val x : t end = struct type t = [ `A | `B ] let x = `A end
module N : sig type u = private < m : int; .. > end = struct type u = < m : int; n : int > end
