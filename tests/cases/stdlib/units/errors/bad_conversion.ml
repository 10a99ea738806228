let x = Printf.sprintf "%y"
