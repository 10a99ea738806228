module M : sig external f : int -> int = "prim_one" end = struct
  external f : int -> int = "prim_two"
end
