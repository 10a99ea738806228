virlaopt -help
