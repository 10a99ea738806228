(* The module linked last in every program: a program that ends normally
   runs the at-exit chain, which flushes every open output channel. *)

let () = do_at_exit ()
