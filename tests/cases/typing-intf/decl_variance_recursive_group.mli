type 'a t = < m : 'a u; n : 'a > and 'a u = 'a t list
type +'b ok = 'b u
type -'b bad = 'b u
