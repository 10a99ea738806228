module M : sig type t end with type u = int
