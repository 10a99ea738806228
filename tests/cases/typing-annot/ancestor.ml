class a = object method k = 1 end
class b = object inherit a as super method n = super#k end
