type a = A of b and b = B of a | C and c = int * a
type d = D
type e = a list and f = < m : e >
module M : sig type g = G and h = g list type i = h end
type j = M.i and k = { l : j; mutable n : k option }
type 'a p = private [< `X | `Y of 'a p ] and q = int p
