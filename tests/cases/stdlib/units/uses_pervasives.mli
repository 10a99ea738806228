(* Types that come from the initially opened Pervasives. *)
val show : int -> string
val names : string list
val first : 'a list -> 'a option
val counter : int ref
val flags : Pervasives.open_flag list
val fmt : (int -> unit, out_channel, unit) format
type cell = { mutable value : int ref; next : cell option }
