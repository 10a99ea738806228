rule main = parse
  'a' { A }
# foo
