type a = int and b = { g : a; f : < m : a; .. > list }
