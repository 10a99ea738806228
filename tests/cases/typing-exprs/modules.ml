module M = struct
  type t = int
  let zero = 0
  let succ (n : t) = n + 1
end
let one = M.succ M.zero
module N : sig val f : 'a -> 'a list end = struct let f x = [x] end
