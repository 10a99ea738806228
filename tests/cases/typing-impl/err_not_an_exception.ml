type t = A
exception E = A
