sh -c 'mkdir src.d && exec virlaopt -c -impl src.d'
