type t = [< `A > `B ]
