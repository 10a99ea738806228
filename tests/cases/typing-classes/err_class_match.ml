class c = (object method m = 1 end : object method m : string end)
