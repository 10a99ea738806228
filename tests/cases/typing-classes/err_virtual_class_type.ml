class type t = object method virtual run : unit end
