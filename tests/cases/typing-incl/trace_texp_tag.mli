type 'a t = 'a constraint 'a = [> `A of int ]
val x : [ `A of string ] t
