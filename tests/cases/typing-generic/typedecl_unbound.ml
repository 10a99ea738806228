let d = typedecl nothing
