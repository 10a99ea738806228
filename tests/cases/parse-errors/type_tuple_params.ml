type t = (int, string)
