(* Classes inside a functor body: the table is built on the first
   application only; the methods and initialisers read the functor's
   argument and the function's parameters through the object's environment. *)
module type S = sig val name : string val scale : int end

module Make (X : S) = struct
  class virtual base = object (self)
    method virtual size : int
    method private tag = X.name
    method show = self#tag ^ ":" ^ string_of_int self#size
  end

  class thing k = object (self)
    inherit base as super
    val mutable n = k * X.scale
    method size = n
    method grow = n <- n + 1; self
    method show = "<" ^ super#show ^ ">"
    method same = {< n = n >}
    initializer print_endline ("new " ^ X.name ^ " " ^ string_of_int k)
  end

  let pair k =
    let o = object
      val v = k
      method get = v + X.scale
    end in
    o#get
end

module A = Make (struct let name = "a" let scale = 10 end)
module B = Make (struct let name = "b" let scale = 100 end)

let () =
  let a = new A.thing 1 and b = new B.thing 2 in
  print_endline a#show;
  print_endline b#show;
  print_endline (a#grow#grow)#show;
  let c = a#same in
  ignore c#grow;
  print_endline (a#show ^ " " ^ c#show);
  print_int (A.pair 5 + B.pair 7); print_newline ()
