external ( + ) : int -> int -> int = "%addint"
class counter start = object
  val mutable n = start
  method get = n
  method add k = n <- n + k
end
let c = new counter 1
let () = c#add 2
