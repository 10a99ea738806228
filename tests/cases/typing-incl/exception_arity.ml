module M : sig exception E of int * int end = struct exception E of int end
