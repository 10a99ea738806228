let f = ("x %{%q%}" : (_, _, _, _, _, _) format6)
