virlalex -o
