open Io
external ( + ) : int -> int -> int = "%addint"
external ( * ) : int -> int -> int = "%mulint"
module Outer = struct
  let base = 10
  module Inner = struct
    let value = base * 2
    let get () = value + 1
  end
  let total = Inner.value + base
end
module type COUNTER = sig
  type t
  val zero : t
  val step : t -> t
  val show : t -> int
end
module Int_counter : COUNTER = struct
  type t = int
  let hidden = 1000
  let zero = 0
  let step n = n + 1
  let show n = n + hidden * 0
end
module Twice (C : COUNTER) = struct
  type t = C.t
  let zero = C.zero
  let step n = C.step (C.step n)
  let show = C.show
end
module Two = Twice (Int_counter)
module Four = Twice (Two)
module Extended = struct
  include Outer
  let extra = total * 2
end
module Constrained : sig val total : int val extra : int end = Extended
let () =
  print_int_line Outer.Inner.value;
  print_int_line (Outer.Inner.get ());
  print_int_line Outer.total;
  print_int_line (Two.show (Two.step (Two.step Two.zero)));
  print_int_line (Four.show (Four.step Four.zero));
  print_int_line Extended.base;
  print_int_line Extended.extra;
  print_int_line (Constrained.total + Constrained.extra);
  let module L = struct let x = 5 let y = x * x end in
  print_int_line L.y;
  let module F = Twice (Four) in
  print_int_line (F.show (F.step F.zero))
