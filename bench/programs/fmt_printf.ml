(* Printf.sprintf: a fixed document of n records, one sprintf of six
   conversions (widths, a precision, hexadecimal, a character) per line. *)
let names = [| "alpha"; "beta"; "gamma"; "delta"; "epsilon"; "zeta"; "eta"; "theta" |]

let () =
  let n = if Array.length Sys.argv > 1 then int_of_string Sys.argv.(1) else 1000000 in
  let bytes = ref 0 and last = ref "" in
  for i = 1 to n do
    let s =
      Printf.sprintf "%6d | %-8s | %10.3f | %5x | %c | %s\n" i names.(i land 7)
        (float i *. 1.25 /. 7.) i (Char.chr (97 + i mod 26)) (string_of_bool (i land 1 = 0)) in
    bytes := !bytes + String.length s;
    last := s
  done;
  Printf.printf "%d bytes, last: %s" !bytes !last
