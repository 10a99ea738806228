type u = int
type 'a t = 'a constraint 'a = u list constraint 'a = string list
