(* Declared variances of class parameters are checked. *)
class [-'a] sink = object method put (y : 'a) = () end
class [+'a] wrong = object method put (y : 'a) = () end
