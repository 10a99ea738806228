type t = A of t * < .. >
