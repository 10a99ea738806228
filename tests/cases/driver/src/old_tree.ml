Dovo1999M010 and whatever follows
