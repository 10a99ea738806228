type 'a t = < m : 'a u; n : int > and 'a u = 'a -> 'a t
type -'b ok = 'b t
type +'b bad = 'b t
