env WENDLELIB=/lib/w virlaopt a.zvx -v
