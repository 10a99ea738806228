(* Format.fprintf: the same kind of document laid out by the pretty-printer
   on a buffer, each record a box whose break hints fit on the line (so they
   print as spaces), flushed and emptied every 1024 lines. *)
let names = [| "alpha"; "beta"; "gamma"; "delta"; "epsilon"; "zeta"; "eta"; "theta" |]

let () =
  let n = if Array.length Sys.argv > 1 then int_of_string Sys.argv.(1) else 1000000 in
  let b = Buffer.create 65536 in
  let ppf = Format.formatter_of_buffer b in
  let bytes = ref 0 in
  for i = 1 to n do
    Format.fprintf ppf "@[<hov 2>%6d |@ %-8s |@ %10.3f |@ %5x@]@\n" i names.(i land 7)
      (float i *. 1.25 /. 7.) i;
    if i land 1023 = 0 && i < n then begin
      Format.pp_print_flush ppf ();
      bytes := !bytes + Buffer.length b;
      Buffer.clear b
    end
  done;
  Format.pp_print_flush ppf ();
  let s = Buffer.contents b in
  let len = String.length s in
  let start = try String.rindex_from s (len - 2) '\n' + 1 with Not_found | Invalid_argument _ -> 0 in
  Printf.printf "%d bytes, last: %s" (!bytes + len) (String.sub s start (len - start))
