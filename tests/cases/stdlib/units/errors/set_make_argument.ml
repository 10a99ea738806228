module S = Set.Make (struct type t = int end)
