let base = 40
let describe n = "A:" ^ string_of_int n
