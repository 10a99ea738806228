{ (* header *)
  let x = 1 }
let ident = ['a'-'z']+
rule token = parse
  [' ' '\t']+ { token lexbuf }
| (ident as id) '=' (['0'-'9']+ as n) { Assign (id, n) }
| '\'' (_ as c) '\'' { Char c }
| ("a" as x | "b") ('c'* as y) { Opt (x, y) }
| ('d' as x) ('e' as x) { Rep x }
| 'a'* ("bc" as s) { S s }
| eof { }
and comment depth = parse
  "*)" { if depth = 0 then () else comment (depth - 1) lexbuf }
| _ { comment depth lexbuf }
{ let trailer =
    2 }
