rule main = parse
