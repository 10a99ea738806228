module A : sig val describe : string -> string end
