generic val show : {'a} => 'a -> unit = fun t v -> ()
let both x y = show x; show y
let () = both 1 "s"
