(* Method tags are a 31-bit hash of the names, which the compiler and the
   library compute apart: negative_tag and quux_quux_quux wrap to negative
   tags (-246242224 and -625443001), so the search over the public methods
   must compare tags signed. *)
class names = object
  method a = "a"
  method b = "b"
  method negative_tag = "negative 1"
  method quux_quux_quux = "negative 2"
  method zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz = "zs"
end

let () =
  let o = new names in
  List.iter print_endline
    [ o#a; o#b; o#negative_tag;
      o#quux_quux_quux;
      o#zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz ]
