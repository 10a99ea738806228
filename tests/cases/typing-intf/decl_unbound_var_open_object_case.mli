type t = A of < m : int; .. >
