rule main = parse
  (['0'-'9'] as d) # ['1'-'9'] { Z }
