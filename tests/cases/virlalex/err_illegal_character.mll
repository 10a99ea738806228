rule main = parse
  "a" { A }
| @ { B }
