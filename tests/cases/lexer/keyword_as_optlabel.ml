let g ?rec:x = x
