type bad = int constraint Lib.F(Lib.A).u = string * int
