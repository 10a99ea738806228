let x = Format.fprintf stdout "@[%s@]" "a"
