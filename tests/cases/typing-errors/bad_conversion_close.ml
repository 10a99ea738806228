let f = ("ab%)" : (_, _, _, _, _, _) format6)
