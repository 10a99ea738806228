(* A single case with a guard fails to the Match_failure, or re-raises, when
   its guard is false: it is never a plain let. *)
let f = function x when true -> 0
let g h = try h () with e when true -> 1
