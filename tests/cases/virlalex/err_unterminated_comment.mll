rule main = parse
  'a' { A }
  (* a (* nested *) comment

