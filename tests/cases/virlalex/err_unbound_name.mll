let digit = ['0'-'9']
rule main = parse
  digit+ { N }
| letter { L }
