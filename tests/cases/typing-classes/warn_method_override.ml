class a = object method m = 1 method n = 2 end
class twice = object method m = 1 method m = 2 end
class by_parent = object method m = 1 method n = 2 inherit a end
class unwarned = object method m = 1 method virtual m : int inherit a end
