(* An interrupt that arrives while a loop of plain arithmetic runs is
   noticed by the loop itself: a while loop and a for loop, each long enough
   to run for seconds, end with Sys.Break soon after the interrupt, which a
   child process sends a little after it starts; the loops never complete. *)
let interrupt () = ignore (Sys.command "sh -c \"(sleep 0.05; kill -INT $PPID) &\"")

let report loop completed =
  Printf.printf "%s: Break%s\n" loop (if completed then " after the loop completed" else "")

let () =
  Sys.catch_break true;
  let completed = ref false in
  (try
     interrupt ();
     let i = ref 0 and n = 1_000_000_000 in
     while !i < n do i := !i + 1 done;
     completed := true;
     print_endline "while: no Break"
   with Sys.Break -> report "while" !completed);
  completed := false;
  (try
     interrupt ();
     let s = ref 0 in
     for i = 1 to 1_000_000_000 do s := !s + i done;
     completed := true;
     print_endline "for: no Break"
   with Sys.Break -> report "for" !completed)
