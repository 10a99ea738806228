external ( + ) : int -> int -> int = "%addint"
class counter = object val mutable n = 0 method next = n <- n + 1; n end
