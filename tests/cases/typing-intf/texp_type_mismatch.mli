type 'a t = 'a constraint 'a = int
val x : string t
