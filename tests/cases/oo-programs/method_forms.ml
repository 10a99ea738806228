(* Methods with the shapes that the class compiler describes by a form code
   instead of a closure. *)
let double x = 2 * x
let plus x y = x + y

class target = object
  val v = 5
  method get = v
end

let shared = new target

class forms = object (self)
  val x = 10
  val other = new target
  method k = 42                        (* constant *)
  method x = x                         (* variable *)
  method m = self#k                    (* self method *)
  method a = double 21                 (* application to a constant *)
  method b = double x                  (* to a variable *)
  method c = double self#k             (* to a self method *)
  method d = plus 1 2                  (* to two constants *)
  method e = plus 1 x                  (* constant, variable *)
  method f = plus x 1                  (* variable, constant *)
  method g = plus self#k 1             (* self method, constant *)
  method add y = y + x
  method h = self#add 3                (* self method applied to a constant *)
  method i = self#add x                (* to a variable *)
  method j = self#add self#k           (* to a self method *)
  method s1 = shared#get               (* send to a constant object *)
  method s2 = other#get                (* send to a variable *)
end

let show name v = print_string name; print_string " "; print_int v; print_newline ()

let () =
  let o = new forms in
  show "k" o#k; show "x" o#x; show "m" o#m; show "a" o#a; show "b" o#b;
  show "c" o#c; show "d" o#d; show "e" o#e; show "f" o#f; show "g" o#g;
  show "h" o#h; show "i" o#i; show "j" o#j;
  (* twice: the second send goes through the filled cache slot *)
  show "s1" o#s1; show "s1" o#s1; show "s2" o#s2; show "s2" o#s2
