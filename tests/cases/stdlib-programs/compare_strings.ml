(* Polymorphic comparison of strings: the order is that of the bytes taken
   unsigned, a prefix first, whether the difference lies in the first word,
   past it, or in the length alone; strings inside blocks compare the same. *)
let pairs = [
  ("", ""); ("", "a"); ("a", ""); ("abc", "abd"); ("abd", "abc");
  ("abcd", "abcd"); ("abcdefgh", "abcdefgi"); ("abcdefghij", "abcdefghi");
  ("abcd", "abcde"); ("abcde", "abcd"); ("\255", "a"); ("a\000", "a");
  ("long key number one", "long key number two"); ("same", String.make 1 's' ^ "ame");
]

let sign n = if n < 0 then "<" else if n > 0 then ">" else "="

let () =
  List.iter (fun (a, b) ->
    Printf.printf "%S %S: %s %s %b %b\n" a b (sign (compare a b)) (sign (compare (a, 1) (b, 0)))
      (a = b) (a < b))
    pairs
