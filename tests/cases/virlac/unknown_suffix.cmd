virlac notes.txt
