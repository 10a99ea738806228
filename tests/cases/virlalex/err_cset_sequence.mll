rule main = parse
  ['a'-'z'] # ('a' 'b') { A }
