rule main = parse
  "a\
    b"@ { A }
