type point = { x : int; y : string }
type shape = Circle of int | Rect of point * point | Empty
type 'a tree = Leaf | Node of 'a tree * 'a * 'a tree
(* The generic printer over values of predefined and declared types, with
   the default depth limit and a smaller one. *)
let pr t v = XGprint.print t Format.std_formatter (Obj.repr v); Format.printf "@."
let () =
  pr [: int list :] [1; 2; 3];
  pr [: int list :] [];
  pr [: string * float :] ("a", 1.0);
  pr [: point :] { x = 1; y = "x" };
  pr [: shape list :] [Circle 3; Rect ({ x = 1; y = "a" }, { x = 2; y = "b" }); Empty];
  pr [: int option :] (Some 3);
  pr [: int tree :] (Node (Leaf, 1, Node (Leaf, 2, Leaf)));
  pr [: int -> int :] (fun x -> x);
  pr [: 'a :] 1;
  pr [: int array :] [||];
  pr [: bool array :] [| true; false |];
  let rec range i n = if i >= n then [] else i :: range (i + 1) n in
  pr [: int list :] (range 0 30);
  XGprint.print [: int list :] ~depth:3 Format.std_formatter (Obj.repr (range 0 10)); Format.printf "@."
