virlac -version
