class type c = object method m : int method m : string end
