rule main = parse
  ['0'-'9']+ {
      let n = 1 in
      n
    }
| "ab" {}
| _ { main lexbuf }
