class a = object method f = new b 1 "x" end
and b (x : int) = object end
