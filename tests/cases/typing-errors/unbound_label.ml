let f r = r.contents
