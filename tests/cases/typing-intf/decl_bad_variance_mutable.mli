type +'a t = { mutable f : 'a }
