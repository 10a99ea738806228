(* Buffer: building 100 MB of text line by line, in strings of 10 MB (a
   string of the 32-bit runtime holds at most 16 MB). *)
let chunk = 10000000

let () =
  let mb = if Array.length Sys.argv > 1 then int_of_string Sys.argv.(1) else 100 in
  let i = ref 0 and bytes = ref 0 and sample = Buffer.create 64 in
  for _c = 1 to mb / 10 do
    let b = Buffer.create 16 in
    while Buffer.length b < chunk do
      Buffer.add_string b "the quick brown fox jumps over the lazy dog ";
      Buffer.add_string b (string_of_int !i);
      Buffer.add_char b '\n';
      incr i
    done;
    let s = Buffer.contents b in
    let n = String.length s in
    bytes := !bytes + n;
    Buffer.add_char sample s.[n / 3];
    Buffer.add_char sample s.[n - 2]
  done;
  Printf.printf "%d lines, %d bytes, %s\n" !i !bytes (Buffer.contents sample)
