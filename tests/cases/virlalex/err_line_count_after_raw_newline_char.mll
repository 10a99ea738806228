rule main = parse
  '
' { A }
| @ { B }
