(* Facilities for printing exceptions. The texts are those of the formats
   "File \"%s\", line %d, characters %d-%d: %s" for a location and "%d",
   "%S" or the float's own text for an argument. *)

let locfmt file line char1 char2 msg =
  "File \"" ^ file ^ "\", line " ^ string_of_int line ^ ", characters "
  ^ string_of_int char1 ^ "-" ^ string_of_int char2 ^ ": " ^ msg

(* One argument of an exception: an integer, a string, a float, or "_". *)
let field x i =
  let f = Obj.field x i in
  if not (Obj.is_block f) then string_of_int (Obj.magic f : int)
  else if Obj.tag f = Obj.string_tag then "\"" ^ String.escaped (Obj.magic f : string) ^ "\""
  else if Obj.tag f = Obj.double_tag then string_of_float (Obj.magic f : float)
  else "_"

let rec other_fields x i =
  if i >= Obj.size x then "" else ", " ^ field x i ^ other_fields x (i + 1)

let fields x =
  match Obj.size x with
  | 0 | 1 -> ""
  | 2 -> "(" ^ field x 1 ^ ")"
  | _ -> "(" ^ field x 1 ^ other_fields x 2 ^ ")"

let rec to_string = function
  | Out_of_memory -> "Out of memory"
  | Stack_overflow -> "Stack overflow"
  | Match_failure (file, line, char) ->
      locfmt file line char (char + 5) "Pattern matching failed"
  | Assert_failure (file, line, char) -> locfmt file line char (char + 6) "Assertion failed"
  | Assert_exception (e, (file, line, char)) ->
      locfmt file line char (char + 6) ("Asserted exception: " ^ to_string e)
  | x ->
      let x = Obj.repr x in
      let constructor = (Obj.magic (Obj.field (Obj.field x 0) 0) : string) in
      constructor ^ fields x

let print fct arg =
  try fct arg
  with x ->
    prerr_string ("Uncaught exception: " ^ to_string x ^ "\n");
    flush stderr;
    raise x

let catch fct arg =
  try fct arg
  with x ->
    flush stdout;
    prerr_string ("Uncaught exception: " ^ to_string x ^ "\n");
    exit 2
