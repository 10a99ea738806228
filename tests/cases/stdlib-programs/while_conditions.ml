(* While loops whose condition is tested before the first turn and again at
   the end of each: a condition with an effect runs once per test, a loop
   that never turns, conditions joined with && and ||, an exit by an
   exception, a condition too large to be tested twice. *)
let tests = ref 0
let below n r = incr tests; !r < n

let () =
  let i = ref 0 in
  while below 5 i do incr i done;
  Printf.printf "%d turns, %d tests\n" !i !tests;
  tests := 0;
  while below 0 i do incr i done;
  Printf.printf "%d tests when it never turns\n" !tests;
  let a = ref 0 and b = ref 10 in
  while !a < !b && (!a land 1 = 0 || !a < 7) do incr a; decr b done;
  Printf.printf "a=%d b=%d\n" !a !b;
  let k = ref 0 in
  (try while true do incr k; if !k = 3 then raise Exit done with Exit -> ());
  Printf.printf "k=%d\n" !k;
  let x = ref 1 and y = ref 2 and z = ref 3 in
  while (!x + !y) * (!z - !x) + (!y * !z - !x) - (!x * !x + !y * !y) < 1000 do
    incr x; incr y; incr z
  done;
  Printf.printf "x=%d y=%d z=%d\n" !x !y !z
