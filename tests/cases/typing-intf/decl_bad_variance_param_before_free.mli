type (+'a, +'c) t = 'b -> 'c -> unit constraint 'a = 'b list
