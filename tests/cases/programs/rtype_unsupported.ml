let t = [: < m : int > :]
