module F (X : sig type t end) = struct external f : X.t -> X.t = "f" end
module Y = F(struct type t end)
