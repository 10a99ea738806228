type t = { a : int; a : int }
