(* Parameters, instance variables, private, virtual and polymorphic methods. *)
class point (x0 : int) (y0 : int) =
  object
    val mutable x = x0
    val y = y0
    method origin = 0
    method private secret = "s"
  end

class ['a, 'b] pair (a : 'a) (b : 'b) =
  object
    val first = a
    val second = b
    method swap_types (f : 'a -> 'b) = f
  end

class virtual ['a] container =
  object
    val virtual items : 'a list
    method virtual add : 'a -> unit
    method empty = true
  end

class poly =
  object
    method id : 'a. 'a -> 'a = fun x -> x
    method map : 'a 'b. ('a -> 'b) -> 'a -> 'b = fun f x -> f x
    method apply (f : int -> int) = f
  end

class ['a] constrained =
  object
    constraint 'a = int * string
    val v = (1, "one")
    method pairs (p : 'a) = p
  end

class self_typed =
  object (_ : 'self)
    method same (x : 'self) = x
  end

class ['a] with_self_param =
  object (_ : 'a)
    method virtual_free = 1
  end

class let_bound = let k = 3 and s = "x" in object val w = k val t = s end

class virtual empty_virtual = object end
