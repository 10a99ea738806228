let _ = s.[1
let y = 3
