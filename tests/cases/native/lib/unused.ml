let () = print_endline "unused linked"
