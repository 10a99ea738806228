(* Only methods are checked for type variables that are not parameters: an
   instance variable is evaluated afresh for each object and reached only
   through the methods of the class and its subclasses, so a generic type
   is kept, and each subclass takes its own instance of it. *)
type 'a ref = { mutable contents : 'a }
external ref : 'a -> 'a ref = "%makemutable"
class d = object val v = [] val mutable r = ref [] end
class ints = object inherit d method ints = (v : int list) end
class strings = object inherit d method refs = (r : string list ref) end
