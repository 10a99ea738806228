external ( + ) : int -> int -> int = "%addint"
module Geo = struct
  type point = { x : int; y : int }
  type 'a tagged = { tag : 'a; weight : int }
end
(* Only the first label is qualified: the others are looked up in Geo. *)
let origin = { Geo.x = 0; y = 0 }
let shift p = { p with Geo.x = p.Geo.x + 1 }
let get_y p = p.Geo.y
let retag t v = { t with Geo.tag = v }
let keep t = { t with Geo.weight = 0 }
let open_pattern { Geo.x = a; y = b } = a + b
