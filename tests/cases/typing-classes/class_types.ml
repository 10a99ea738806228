(* Class types: signatures, inheritance of class types, constraints, class
   functions, polymorphic methods checked after all fields. *)
class type ['a] reader = object method read : 'a end
class type ['a] channel =
  object
    inherit ['a] reader
    method write : 'a -> unit
    val mutable position : int
  end
class type counter = object val v : int val virtual v : int method count : int end
class type virtual virtual_only = object method virtual run : unit method private helper : int end
class type forward =
  object
    method first : 'a. 'a -> 'a
    method second : < first : 'a. 'a -> 'a; second : int; .. > -> int
  end
class type ['a] limited = object constraint 'a = < m : int; .. > method get : 'a end
class type earlier = object method e : int end
and later = object inherit earlier method l : int end
