virlaopt --help
