module M : sig val f : 'a -> 'a end = struct
  let f x = match x with 0 -> 0 | n -> n
end
