let v () = {< x = 1 >}
