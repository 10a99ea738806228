virlarun nosuch.exe
