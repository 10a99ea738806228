rule main = parse
  'a' { A (* c "s" *) 
  
