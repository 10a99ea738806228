val p : {'a} => 'a -> 'a
val q : {int < [| int | float |], 'b} => 'b
val r : [| int -> int | {'a} => 'a -> 'a |]
external s : {'a} => 'a = "s"
val t : int as 'x
