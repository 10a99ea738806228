class c = object method m = fun x -> x end
