(* Polymorphic methods, immediate objects and coercions to a supertype. *)
class ['a] stack init = object
  val mutable items : 'a list = init
  method push x = items <- x :: items
  method fold : 'b. ('b -> 'a -> 'b) -> 'b -> 'b = fun f acc -> List.fold_left f acc items
  method map_all : 'c. ('a -> 'c) -> 'c list = fun f -> List.map f items
end

let s = new stack [ 3; 2; 1 ]
let () =
  s#push 4;
  Printf.printf "sum %d\n" (s#fold ( + ) 0);
  print_endline (s#fold (fun acc x -> acc ^ string_of_int x) "");
  print_endline (String.concat "," (s#map_all string_of_int));
  Printf.printf "%b\n" (List.for_all (fun b -> b) (s#map_all (fun x -> x > 0)))

(* An immediate object with a polymorphic method, passed where the method
   is used at two types. *)
let id_obj = object method id : 'a. 'a -> 'a = fun x -> x end
let use (o : < id : 'a. 'a -> 'a >) = (o#id 5, o#id "five")
let () = let n, str = use id_obj in Printf.printf "%d %s\n" n str

class animal name = object
  method name : string = name
  method speak = name ^ " makes a sound"
end
class dog name = object
  inherit animal name as super
  method speak = name ^ " barks; " ^ super#speak
  method fetch = name ^ " fetches"
end
let () =
  let d = new dog "rex" in
  let zoo = [ new animal "cat"; (d :> animal); (object method name = "fish" method speak = "..." end :> animal) ] in
  List.iter (fun a -> print_endline (a#name ^ ": " ^ a#speak)) zoo;
  print_endline d#fetch
