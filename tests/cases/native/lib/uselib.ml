let () = Printf.printf "%s %d\n" Mlib_a.name (Mlib_b.quadruple 5)
