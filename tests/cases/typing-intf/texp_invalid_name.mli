val x : '_a -> int
