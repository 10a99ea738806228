let az = ['a'-'z']
let az = az # ['b'-'y']
rule main = parse
| az { A }
| ['0'-'9'] # ['1'-'9'] { Z }
