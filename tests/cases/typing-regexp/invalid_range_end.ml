(* A range cannot end with a quoted text. *)
let r = [/x[a-\Qz\E]/]
