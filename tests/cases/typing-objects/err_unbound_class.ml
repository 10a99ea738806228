let o = new c
