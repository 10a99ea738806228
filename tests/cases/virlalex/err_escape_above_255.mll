rule main = parse
  '\256' { A }
