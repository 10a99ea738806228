let f = ("%d %y" : (_, _, _, _, _, _) format6)
