let count = 0
