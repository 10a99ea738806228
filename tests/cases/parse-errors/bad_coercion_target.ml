let f x = (x :> )
