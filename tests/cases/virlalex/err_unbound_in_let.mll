let a = b
rule main = parse
  a { A }
