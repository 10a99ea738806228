# 42 "foo.mll"
rule main = parse
  'a' { A }
| @ { B }
