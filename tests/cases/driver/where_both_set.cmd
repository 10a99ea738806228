env WENDLELIB=/first VIRLALIB=/second virlaopt -where
