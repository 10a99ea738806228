val x : [| int -> int | float -> float |]
