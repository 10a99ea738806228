type +'a t = 'b -> unit constraint 'a = 'b list
