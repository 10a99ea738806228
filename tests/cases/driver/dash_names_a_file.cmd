virlaopt - -weird.txt
