class c = object end
class virtual ['a, +'b] d (x : int) ?(y = 2) ~z = object (self : 'self)
  inherit c
  inherit [int] e x as super
  val a = 1
  val mutable b : int = 2
  val c :> t = 3
  val mutable virtual d : int
  val virtual mutable e : int
  method m = 1
  method private n x y = x
  method o : 'a. 'a -> 'a = fun x -> x
  method virtual p : int
  method private virtual q : int
  method virtual private r : int
  method s : int = 4
  constraint 'a = int
  initializer print ()
end
and f = fun x y -> object (_) end
class g = let x = 1 in h x ~l:2
class i : t = (j : u)
class k = M.l
let o = object val x = 1 method get = x end
let _ = new c, new M.d, o#get, o #m #n
class type ct = object ('s)
  inherit c
  val a : int
  val mutable b : int
  val virtual c : int
  val mutable virtual d : int
  method m : int
  method private n : 'a. 'a
  method virtual o : int
  method private virtual p : int
  constraint 'a = 'b
end
and ['a] ct2 = [int, 'a] M.ct
class type ct4 = object end
