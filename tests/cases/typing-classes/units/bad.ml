class c = object method m = "s" end
class type t = object method n : int end
