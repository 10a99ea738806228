type v = Lib.F(Lib.A).u
type w = int constraint Lib.int_pair = int * int
type 'a z = 'a constraint 'a = Lib.F(Lib.A).u
val f : Lib.t -> v -> Lib.A.t Lib.pair
