let show name f =
  print_string (name ^ ": ");
  (try print_string (f ()) with
   | Invalid_argument s -> print_string ("Invalid_argument " ^ s)
   | Queue.Empty -> print_string "Queue.Empty"
   | Stack.Empty -> print_string "Stack.Empty");
  print_newline ()

let ints l = "[" ^ String.concat "; " (List.map string_of_int l) ^ "]"
let q_list q = ints (List.rev (Queue.fold (fun acc x -> x :: acc) [] q))

let () =
  let q = Queue.create () in
  List.iter (fun x -> Queue.add x q) [1; 2; 3];
  show "take" (fun () ->
    let a = Queue.take q in
    let b = Queue.take q in
    let c = Queue.pop q in
    ints [a; b; c]);
  show "take empty" (fun () -> string_of_int (Queue.take q));
  show "peek empty" (fun () -> string_of_int (Queue.peek q));
  show "reuse" (fun () -> Queue.push 4 q; Queue.add 5 q; string_of_int (Queue.top q) ^ " " ^ q_list q);
  show "length is_empty" (fun () ->
    string_of_int (Queue.length q) ^ " " ^ string_of_bool (Queue.is_empty q)
    ^ " " ^ string_of_bool (Queue.is_empty (Queue.create ())));
  show "iter" (fun () -> let b = Buffer.create 8 in Queue.iter (fun x -> Buffer.add_string b (string_of_int x)) q; Buffer.contents b);
  show "copy" (fun () ->
    let c = Queue.copy q in
    ignore (Queue.take c);
    Queue.add 6 c;
    q_list q ^ " " ^ q_list c);
  show "copy one" (fun () ->
    let one = Queue.create () in
    Queue.add 9 one;
    let c = Queue.copy one in
    Queue.add 10 c;
    q_list one ^ " " ^ q_list c);
  show "transfer into empty" (fun () ->
    let e = Queue.create () in
    Queue.transfer q e;
    q_list q ^ " " ^ q_list e ^ " " ^ string_of_int (Queue.length e));
  show "transfer onto non-empty" (fun () ->
    let a = Queue.create () and b = Queue.create () in
    List.iter (fun x -> Queue.add x a) [1; 2];
    List.iter (fun x -> Queue.add x b) [3; 4];
    Queue.transfer b a;
    Queue.add 5 a;
    q_list a ^ " " ^ q_list b);
  show "transfer empty" (fun () ->
    let a = Queue.create () and b = Queue.create () in
    Queue.add 1 b;
    Queue.transfer a b;
    q_list a ^ " " ^ q_list b);
  show "clear" (fun () -> let c = Queue.create () in Queue.add 1 c; Queue.clear c; q_list c ^ string_of_int (Queue.length c));
  show "fold empty" (fun () -> string_of_int (Queue.fold (+) 17 (Queue.create ())));
  let s = Stack.create () in
  show "pop empty" (fun () -> string_of_int (Stack.pop s));
  show "top empty" (fun () -> string_of_int (Stack.top s));
  show "stack" (fun () ->
    Stack.push 1 s;
    Stack.push 2 s;
    let seen = ref [] in
    Stack.iter (fun x -> seen := x :: !seen) s;
    let c = Stack.copy s in
    let p = Stack.pop s in
    Stack.push 3 c;
    ints (List.rev !seen) ^ " " ^ string_of_int p ^ " " ^ string_of_int (Stack.length s)
    ^ " " ^ ints c.Stack.c);
  show "stack clear" (fun () ->
    Stack.clear s;
    string_of_bool (Stack.is_empty s) ^ " " ^ string_of_int (Stack.length s));
  let pairs = [(2, "a"); (1, "b"); (2, "c"); (1, "d"); (0, "e")] in
  show "Sort.list stable" (fun () ->
    String.concat " " (List.map snd (Sort.list (fun (a, _) (b, _) -> a <= b) pairs)));
  show "Sort.list empty one" (fun () ->
    ints (Sort.list (<=) []) ^ ints (Sort.list (<=) [4]));
  show "Sort.list" (fun () -> ints (Sort.list (<=) [5; 3; 9; 1; 4; 1; 8; 2; 7]));
  show "Sort.merge" (fun () ->
    String.concat " "
      (List.map snd (Sort.merge (fun (a, _) (b, _) -> a <= b)
                       [(1, "a1"); (3, "a3")] [(2, "b2"); (3, "b3")])));
  let arr l = let a = Array.of_list l in Sort.array (<=) a; ints (Array.to_list a) in
  show "Sort.array 0 1 6" (fun () -> arr [] ^ arr [1] ^ arr [6; 5; 4; 3; 2; 1]);
  show "Sort.array 20" (fun () ->
    arr [13; 7; 19; 1; 0; 4; 16; 11; 2; 18; 9; 5; 14; 3; 17; 8; 12; 6; 15; 10]);
  show "Sort.array floats" (fun () ->
    let a = [|3.5; 1.5; 2.5; 0.5; 9.5; 8.5; 7.5; 4.5|] in
    Sort.array (<=) a;
    String.concat " " (Array.to_list (Array.map string_of_float a)));
  show "Sort.array (<) equal" (fun () ->
    let a = Array.make 7 1 in Sort.array (<) a; "sorted");
  show "Sort.array (<=) equal" (fun () ->
    let a = Array.make 7 1 in Sort.array (<=) a; "sorted")
