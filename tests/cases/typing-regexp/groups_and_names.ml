(* One method per group, then one per named group; no group, no method of
   its own. *)
let r = [/(?P<x>a+?)|[^0-9]/]
let nested = [/((a)b)(?P<y>c)/]
let none = [/a*b/]
let f () = [/(a)/]
