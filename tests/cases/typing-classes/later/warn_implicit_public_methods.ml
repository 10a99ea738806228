let o = object (_ : < m : int >) method private m = 1 end
