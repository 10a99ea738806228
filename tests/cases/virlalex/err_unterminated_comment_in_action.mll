rule main = parse
  'a' { (* c
 }
