let () = print_endline ("Hello from Virla, " ^ string_of_int (List.length [1; 2; 3]) ^ " items")
