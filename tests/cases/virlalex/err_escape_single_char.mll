rule main = parse
  '\q' { A }
