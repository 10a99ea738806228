val x : (int as 'a) * (string as 'a)
