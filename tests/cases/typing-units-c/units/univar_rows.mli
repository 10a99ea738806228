val f : < m : 'a. ([< `A | `B ] as 'a) -> 'a > -> unit
val g : < m : 'a. ([> `A ] as 'a) -> 'a list > -> int
type a = [ `A of int | `B ]
val h : < m : 'x. ([< a | `C ] as 'x) -> unit > -> unit
type 'b u = 'b constraint 'b = < m : 'a. ([< `A | `B ] as 'a) -> unit >
val k : 'c u -> 'c
