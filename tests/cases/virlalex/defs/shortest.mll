rule first = shortest
  'a' { 0 }
| 'a' 'b' { 1 }
and longest = parse
  'a' { 0 }
| 'a' 'b' { 1 }
| eof { 2 }
