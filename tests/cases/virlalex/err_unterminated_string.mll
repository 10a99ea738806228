rule main = parse
  'a' { A }
| "abc

