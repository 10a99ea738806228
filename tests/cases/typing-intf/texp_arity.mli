type 'a t = 'a
val x : (int, int) t
