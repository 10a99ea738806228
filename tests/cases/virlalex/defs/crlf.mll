rule main = parse
  'a' { A }
| 'b' {
  B }
