module M : sig external f : int -> int = "prim" end = struct
  let f x = x
end
