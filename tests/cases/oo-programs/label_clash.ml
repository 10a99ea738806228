(* Two public methods whose labels have the same hash. *)
class c = object
  method mmf3sp_xr5 = 1
  method mil3xq18fi = 2
end
