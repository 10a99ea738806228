(* Inheritance, class applications with labels and optional arguments, and
   class constraints. *)
class ['a] cell (x : 'a) =
  object
    val mutable v = x
    method tag = "cell"
  end

class int_cell =
  object
    inherit [int] cell 3 as super
    method twice = 2
  end

class virtual shape =
  object
    method virtual area : float
    method name = "shape"
  end

class square =
  object
    inherit shape
    method area = 4.0
  end

class labelled ~(x : int) ?(y = 2) () =
  object
    val a = x
    val b = y
  end

class applied = labelled ~x:1 ()
class with_optional = labelled ~y:3 ~x:1 ()
class partial = labelled ~x:1
class by_position = labelled 1 ()
class plain_for_optional = labelled ~x:1 ~y:5 ()

class hidden = (object method m = 1 method private n = "s" end : object method m : int end)

class type ['a] reader = object method read : 'a end
class ints : [int] reader = object method read = 0 end

class both = object inherit int_cell inherit square end

class base = object method b = 1 end
and derived = object inherit base method d = 2 end

class three ~a ~b ~d = object val s = (a : int) val t = (b : string) val u = (d : float) end
class two_omitted = three ~d:1.0
