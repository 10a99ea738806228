env -u VIRLALIB WENDLELIB=C:/Progra~1/wendle/lib virlaopt -v
