let o = object (_ : 'a) constraint 'a = < m : int; .. > method private m = 1 end
