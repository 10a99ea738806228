let x = Printf.nothere
