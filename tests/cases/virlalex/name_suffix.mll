rule main = parse 'a' { A }
