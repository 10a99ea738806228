rule main = parse
  'a' { "abc }
