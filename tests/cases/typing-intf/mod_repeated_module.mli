module M : sig end
module M : sig end
