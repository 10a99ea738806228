(* A program that calls only primitives declared in Unix's interface names
   no global of the library, which is linked all the same: a failing call
   raises Unix_error rather than complaining that the library is missing. *)
let () = Unix.rmdir "no such directory"
