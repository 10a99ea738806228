type u = int
val x : ((u * int) as 'a) * ((string * int) as 'a)
