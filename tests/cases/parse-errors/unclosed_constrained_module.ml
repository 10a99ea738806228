module M = (struct end : sig end
let x = 1
