module N : sig type u end
module type S = sig module M : sig type u = int end end with module M = N
