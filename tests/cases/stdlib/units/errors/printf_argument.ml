let x = Printf.printf "%d items\n" "three"
