type +'a t = 'b constraint 'a = 'b -> int
