val x : #c
