class point (x0 : int) =
  object
    val mutable x = x0
    method get = x
    method set y = x <- y
  end
class tracked =
  object
    inherit point 0 as super
    val mutable count = 0
    method set y = count <- 1; super#set y
    method count = count
  end
