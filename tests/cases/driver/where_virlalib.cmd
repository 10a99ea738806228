env -u WENDLELIB VIRLALIB=/opt/virla/lib virlaopt -where
