(* Nine public methods: the tag search runs over a 16-entry cache area.
   One call site sends to objects of three classes in turn, so its cache
   slot misses and is refilled. *)
class a = object
  method m1 = 1 method m2 = 2 method m3 = 3 method m4 = 4 method m5 = 5
  method m6 = 6 method m7 = 7 method m8 = 8 method m9 = 9
  method name = "a"
end

class b = object
  inherit a
  method m5 = 50
  method name = "b"
end

class c = object
  method m1 = 100 method m5 = 500 method m9 = 900
  method name = "c"
end

let sum (o : < m1 : int; m5 : int; m9 : int; name : string >) =
  o#m1 + o#m5 + o#m9

let () =
  let objs = [ (new a :> < m1 : int; m5 : int; m9 : int; name : string >);
               (new b :> < m1 : int; m5 : int; m9 : int; name : string >);
               new c ] in
  for _round = 1 to 2 do
    List.iter
      (fun o ->
        print_string o#name; print_string " "; print_int (sum o); print_newline ())
      objs
  done;
  let x = new a in
  print_int (x#m1 + x#m2 + x#m3 + x#m4 + x#m5 + x#m6 + x#m7 + x#m8 + x#m9);
  print_newline ()
