type t = { f : < .. > }
