type t = < m : int; n : < .. > -> int >
