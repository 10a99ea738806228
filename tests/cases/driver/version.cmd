virlaopt -version
