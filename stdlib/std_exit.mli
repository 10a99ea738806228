(* The module linked last in every program: its initialiser runs the
   at-exit chain. It has no values. *)
