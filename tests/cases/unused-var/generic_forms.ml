(* Inside the cases of a generic binding and the body of a generic primitive,
   local variables are checked as anywhere else; a value named in a type
   ("^v") is a use. A run-time type pattern binds no value. *)
let g = generic
  | : int -> int => (fun x -> let unused_in_case = x in x + 1)
  | : float -> float => (fun y -> let t = [: float :] in ignore [: ^t :]; y)

generic val show : {'a} => 'a -> unit = let spare = 1 in fun t v -> ()

let h v =
  let unused_outer = 0 in
  match v with
  | [: int :] -> 1
  | [: _ :] -> 0
