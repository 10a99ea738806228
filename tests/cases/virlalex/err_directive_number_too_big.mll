# 99999999999
rule main = parse 'a' { A }
