let t = [: int
;;
