rule main = parse
  eof # 'a' { A }
