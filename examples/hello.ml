(* A small program touching the main constructs of the language. *)

type shape = Circle of float | Rect of float * float

let area = function
  | Circle r -> 3.14159 *. r *. r
  | Rect (w, h) -> w *. h

module Stack = struct
  type 'a t = { mutable items : 'a list }
  let create () = { items = [] }
  let push s x = s.items <- x :: s.items
end

let rec fact n = if n <= 1 then 1 else n * fact (n - 1)

let greet ?(name = "world") () = print_endline ("Hello, " ^ name ^ "!")

let () =
  greet ();
  Printf.printf "%d %f\n" (fact 10) (area (Rect (2.0, 3.0)))
