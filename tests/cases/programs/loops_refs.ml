open Io
type 'a ref = { mutable contents : 'a }
external ( + ) : int -> int -> int = "%addint"
external ( - ) : int -> int -> int = "%subint"
external ( * ) : int -> int -> int = "%mulint"
external ( < ) : 'a -> 'a -> bool = "%lessthan"
external ref : 'a -> 'a ref = "%makemutable"
external ( ! ) : 'a ref -> 'a = "%field0"
external ( := ) : 'a ref -> 'a -> unit = "%setfield0"
external incr : int ref -> unit = "%incr"
let () =
  let total = ref 0 in
  for i = 1 to 10 do total := !total + i done;
  print_int_line !total;
  for i = 3 downto 1 do print_int i done;
  print_newline ();
  let n = ref 1 and steps = ref 0 in
  while !n < 1000 do n := !n * 3; incr steps done;
  print_int_line !n;
  print_int_line !steps;
  let empty = ref 0 in
  for _i = 5 to 4 do incr empty done;
  print_int_line !empty
