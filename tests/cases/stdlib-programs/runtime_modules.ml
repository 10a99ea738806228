let show name f =
  print_string (name ^ ": ");
  (try print_string (f ()) with
   | Invalid_argument s -> print_string ("Invalid_argument " ^ s)
   | Failure s -> print_string ("Failure " ^ s)
   | Not_found -> print_string "Not_found"
   | Lazy.Undefined -> print_string "Lazy.Undefined");
  print_newline ()

let () =
  show "Sys" (fun () ->
    String.concat " "
      [Sys.os_type; string_of_int Sys.word_size; string_of_int Sys.max_string_length;
       string_of_int Sys.max_array_length; Sys.version; string_of_bool !Sys.interactive;
       string_of_int Sys.sigint; string_of_int Sys.sigprof]);
  show "Sys.argv" (fun () -> string_of_int (Array.length Sys.argv));
  show "Sys.getenv missing" (fun () -> Sys.getenv "VIRLA_SURELY_UNSET_VARIABLE");
  show "Obj tags" (fun () ->
    String.concat " "
      (List.map string_of_int
         [Obj.tag (Obj.repr 3); Obj.tag (Obj.repr "s"); Obj.tag (Obj.repr 1.5);
          Obj.tag (Obj.repr [|1.5|]); Obj.tag (Obj.repr (ref 0)); Obj.lazy_tag; Obj.forward_tag]));
  show "Obj.unmarshal" (fun () ->
    let v = [1; 2; 3] in
    let s = Obj.marshal (Obj.repr v) in
    let (w, next) = Obj.unmarshal s 0 in
    string_of_bool ((Obj.obj w : int list) = v) ^ " " ^ string_of_bool (next = String.length s));
  show "Marshal.total_size" (fun () ->
    let s = Marshal.to_string "hello" [] in
    string_of_bool (Marshal.total_size s 0 = String.length s)
    ^ " " ^ string_of_int Marshal.header_size);
  show "Marshal.from_string beyond" (fun () ->
    let s = Marshal.to_string 42 [] in
    string_of_int (Marshal.from_string s (String.length s - 19)));
  show "Marshal.from_string truncated" (fun () ->
    let s = Marshal.to_string "a longer string value" [] in
    string_of_int (String.length (Marshal.from_string (String.sub s 0 (String.length s - 2)) 0)));
  show "Marshal.data_size -1" (fun () -> string_of_int (Marshal.data_size "" (-1)));
  show "Marshal.data_size bad" (fun () -> string_of_int (Marshal.data_size (String.make 20 'x') 0));
  show "Marshal.to_buffer bounds" (fun () ->
    string_of_int (Marshal.to_buffer (String.create 10) 5 6 1 []));
  show "Marshal.to_buffer overflow" (fun () ->
    string_of_int (Marshal.to_buffer (String.create 30) 0 21 "a string longer than that" []));
  show "Marshal round trip" (fun () ->
    let s = String.create 100 in
    let n = Marshal.to_buffer s 10 90 (1, "two", [3.0]) [] in
    let (a, b, c) = (Marshal.from_string s 10 : int * string * float list) in
    string_of_bool (n = Marshal.total_size s 10) ^ " " ^ string_of_int a ^ " " ^ b
    ^ " " ^ string_of_float (List.hd c));
  let count = ref 0 in
  let l = lazy (incr count; raise Not_found) in
  show "force raising 1" (fun () -> Lazy.force l);
  show "force raising 2" (fun () -> Lazy.force l);
  show "runs once" (fun () -> string_of_int !count);
  let l2 = Lazy.lazy_from_fun (fun () -> incr count; raise Not_found) in
  show "force_val raising 1" (fun () -> Lazy.force_val l2);
  show "force_val raising 2" (fun () -> Lazy.force_val l2);
  let rec self = lazy (Lazy.force self ^ "!") in
  show "self forcing" (fun () -> Lazy.force self);
  let v = lazy (incr count; "value") in
  show "lazy_is_val before" (fun () -> string_of_bool (Lazy.lazy_is_val v));
  show "force" (fun () ->
    let a = Lazy.force v in
    let b = Lazy.force v in
    a ^ b ^ " " ^ string_of_int !count);
  show "lazy_is_val after" (fun () ->
    string_of_bool (Lazy.lazy_is_val v) ^ " " ^ string_of_int (Obj.tag (Obj.repr v)));
  show "lazy_from_val float" (fun () ->
    let f = Lazy.lazy_from_val 2.5 in
    string_of_int (Obj.tag (Obj.repr f)) ^ " " ^ string_of_float (Lazy.force f));
  show "lazy_from_val int" (fun () ->
    string_of_bool (Obj.is_int (Obj.repr (Lazy.lazy_from_val 7)))
    ^ " " ^ string_of_int (Lazy.force (Lazy.lazy_from_val 7)));
  show "to_string Not_found" (fun () -> Printexc.to_string Not_found);
  show "to_string Failure" (fun () -> Printexc.to_string (Failure "abc"));
  show "to_string Match_failure" (fun () -> Printexc.to_string (Match_failure ("f.ml", 3, 4)));
  show "to_string Assert_failure" (fun () -> Printexc.to_string (Assert_failure ("f.ml", 1, 2)));
  show "to_string Assert_exception" (fun () ->
    Printexc.to_string (Assert_exception (Not_found, ("g.ml", 5, 6))));
  show "to_string Out_of_memory" (fun () -> Printexc.to_string Out_of_memory);
  show "to_string Stack_overflow" (fun () -> Printexc.to_string Stack_overflow)
