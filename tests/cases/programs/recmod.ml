open Io
external ( + ) : int -> int -> int = "%addint"
external ( - ) : int -> int -> int = "%subint"
external ( = ) : int -> int -> bool = "%eq"
(* Two modules of functions that call each other: both are placeholders
   until their values exist. *)
module rec Even : sig val test : int -> bool end = struct
  let test n = if n = 0 then true else Odd.test (n - 1)
end
and Odd : sig val test : int -> bool end = struct
  let test n = if n = 0 then false else Even.test (n - 1)
end
(* A module with a type and a value that is not a function has no
   placeholder: it is evaluated after the one it depends on. *)
module rec Config : sig type t = int val size : t end = struct
  type t = int
  let size = Sizes.base + 1
end
and Sizes : sig type s = Small | Large val base : int val of_int : int -> s end = struct
  type s = Small | Large
  let base = 41
  let of_int n = if n = 0 then Small else Large
end
(* A placeholder's shape follows its block: the type takes a field (copied
   at the update), the primitive none. *)
module rec P : sig
  type t = int
  external id : int -> int = "%identity"
  val f : int -> int
  type u = Mark
  val h : int -> int
end = struct
  type t = int
  external id : int -> int = "%identity"
  let f x = Q.g (id x)
  type u = Mark
  let h x = x + 100
end
and Q : sig val g : int -> int end = struct
  let g x = P.h x + 1
end
let print_bool b = print_line (if b then "true" else "false")
let () =
  print_bool (Even.test 10);
  print_bool (Odd.test 10);
  print_int_line Config.size;
  print_int_line (P.f 1);
  print_line (match Sizes.of_int 3 with Sizes.Small -> "small" | Sizes.Large -> "large")
