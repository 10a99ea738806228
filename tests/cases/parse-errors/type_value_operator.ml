type t = @x
