class ['a] cell (x : 'a) = object val mutable v = x method get = 1 method private p = "p" end
class virtual shape = object method virtual area : float method name = "s" end
class sq ~side ?(k = 2) () = object inherit shape method area = 1.0 val s = (side : int) val k = k end
class app = sq ~side:1 ()
class c = (object method m = 1 end : object method m : int end)
class type ['a] reader = object method read : 'a end
class type t = object inherit [int] reader method poly : 'b. 'b -> 'b end
