rule main = parse
  "a\qb" { A }
| "\300" { B }
| 'c' { "x\q" }
