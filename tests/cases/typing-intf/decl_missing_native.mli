external f : int -> int -> int -> int -> int -> int -> int = "f"
external g : int -> int -> int -> int -> int -> int -> int = "g" "g_nat"
external h : int -> int -> int -> int -> int -> int = "h"
