let quadruple x = Mlib_a.double (Mlib_a.double x)
