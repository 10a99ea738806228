class c = object (self) method m = (self :> c) method n (x : c) = x end
