virlaopt x.txt
