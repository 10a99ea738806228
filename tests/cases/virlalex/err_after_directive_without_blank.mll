#10
rule main = parse
  'a' { A } @
