rule other = parse "b" { B }
