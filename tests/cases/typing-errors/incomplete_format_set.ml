let f = ("%[^]a" : (_, _, _, _, _, _) format6)
