external ( + ) : int -> int -> int = "%addint"
let _ = typedecl (+)
