class type c = object method m : int end
type t = #c
