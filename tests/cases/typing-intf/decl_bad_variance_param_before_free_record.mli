type (+'a, +'c) t = { f : 'b -> 'c -> unit } constraint 'a = 'b list
