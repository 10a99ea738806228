(* Classes in the signatures of recursive modules and of module types. *)
module rec M : sig class c : object method m : int end end = struct class c = object method m = 1 end end
module type S = sig class c : int -> object method m : int end class type t = object method n : M.c end end
