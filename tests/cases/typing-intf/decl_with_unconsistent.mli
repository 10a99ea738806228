module type S = sig type 'a t end
  with type 'a t = 'a list constraint 'a = int * string constraint 'a = int * int
