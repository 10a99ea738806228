class counter = object
  val mutable n = 0
  method get = n
  method incr = n <- n + 1
  method add k = n <- n + k
  method set v = n <- v
end

let () =
  let c = new counter and d = new counter in
  c#incr; c#incr; c#add 5;
  d#set 40; d#add 2;
  print_int c#get; print_newline ();
  print_int d#get; print_newline ();
  c#set 0;
  print_int (c#get + d#get); print_newline ()
