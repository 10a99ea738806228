type t
type 'a u = 'a list
type ('a, +'b, -'c) v = A | B of 'a * 'b | C of ('a -> 'c)
type w = private A | B
type x = | A of int
type y = { a : int; mutable b : 'a. 'a list; }
type z = private { c : int }
type s = t = A | B
type r = t = private { d : int }
type q = private int
type p = int * string * float
type o = (int) list list
type n = < m : int; n : 'a. 'a -> 'a; .. >
type m = < >
type l = < .. >
type k = < a : int >
type j = int -> ?x:int -> y:int -> int
type i = 'a constraint 'a = int constraint 'b = float
and h = int as 'x
type g = M.t N.u F(X).v
type f = _
type e = ^M.x
exception E
exception F of int * string
exception G = M.E
external e : int -> int = "prim" "prim2"
