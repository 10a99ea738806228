let () = print_endline Pk.Pa.greeting; print_endline Pk.Pb.twice
