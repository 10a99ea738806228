class c = object (self : 'self) method m = (self :> c) method n (_ : 'self) = () end
