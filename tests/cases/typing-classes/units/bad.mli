class c : object method m : int end
class type t = object method n : int end
