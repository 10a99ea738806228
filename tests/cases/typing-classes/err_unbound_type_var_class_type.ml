class type c = object method m : 'a end
