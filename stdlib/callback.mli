(* Callback: values handed to native code under a name, through the
   runtime's named-value table. *)

(* [register name v] stores [v] under [name], replacing an earlier value of
   that name. *)
val register : string -> 'a -> unit

(* [register_exception name exn] stores the identity of the exception
   [exn] (the value native code puts in field 0 of a raised exception), so
   that native code can raise that exception. *)
val register_exception : string -> exn -> unit
