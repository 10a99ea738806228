type r = { f : 'a. (int as 'a) }
