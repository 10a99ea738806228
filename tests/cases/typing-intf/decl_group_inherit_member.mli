type k = [ `K of k ] and k2 = [ k | `L ]
