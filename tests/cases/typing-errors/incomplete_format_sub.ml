let f = ("%(%d" : (_, _, _, _, _, _) format6)
