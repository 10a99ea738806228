(* Objects compare and hash by identity: two objects with the same fields
   differ, a copy is a new object, and an object is a usable hash key. *)
class point x y = object
  val x = x
  val y : int = y
  method x = x
  method y = y
  method moved d = {< x = x + d >}
end

let p = new point 1 2
let q = new point 1 2
let r = p#moved 0

let () =
  Printf.printf "p = p: %b, p = q: %b, p <> q: %b, p == p: %b\n" (p = p) (p = q) (p <> q) (p == p);
  Printf.printf "copy equal: %b, same fields: %b\n" (p = r) (p#x = r#x && p#y = r#y);
  Printf.printf "compare p p = %d, compare p q < 0: %b, compare q p > 0: %b\n"
    (compare p p) (compare p q < 0) (compare q p > 0);
  Printf.printf "hash stable: %b, p and q hash apart: %b\n"
    (Hashtbl.hash p = Hashtbl.hash p) (Hashtbl.hash p <> Hashtbl.hash q);
  let t = Hashtbl.create 8 in
  Hashtbl.add t p 0; Hashtbl.add t q 1; Hashtbl.add t r 2;
  Printf.printf "find p: %d, q: %d, r: %d\n" (Hashtbl.find t p) (Hashtbl.find t q) (Hashtbl.find t r);
  (* Objects inside structured values compare by their identity too. *)
  Printf.printf "pairs: %b %b\n" ((1, p) = (1, p)) ((1, p) = (1, q));
  let sorted = List.sort compare [ r; q; p ] in
  Printf.printf "sorted by creation: %b\n" (sorted = [ p; q; r ])
