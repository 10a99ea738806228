let w = 'w'
