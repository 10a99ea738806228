type 'a ref = { mutable contents : 'a }
val r : int list ref
