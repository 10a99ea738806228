class a = object method m = 1 end
class b = object method m : string = "s" inherit a end
