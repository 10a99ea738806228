let d = typedecl int
