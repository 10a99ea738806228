external neg : int -> int = "%negint"
module type T = sig val v : int end
