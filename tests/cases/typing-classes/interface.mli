class point : int -> object val mutable x : int method get : int method private p : unit end
class virtual ['a] stack : object method virtual push : 'a -> unit method size : int end
class type printable = object method print : string end
class ['a] box : 'a -> object val contents : 'a method read : 'a end
and unboxed : object method u : int end
class maker : x:int -> ?y:string -> int -> object method made : int end
class virtual ['a] reader : object ('self) constraint 'a = < read : int; .. > method virtual read : 'a end
