class c = object method m (x : c) = (x : < n : int; .. >) end
