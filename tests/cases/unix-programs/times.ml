(* The shapes of the clock and of the calendar conversion. *)
let show tm =
  Printf.sprintf "%04d-%02d-%02d %02d:%02d:%02d wday %d yday %d dst %b" (tm.Unix.tm_year + 1900)
    (tm.Unix.tm_mon + 1) tm.Unix.tm_mday tm.Unix.tm_hour tm.Unix.tm_min tm.Unix.tm_sec
    tm.Unix.tm_wday tm.Unix.tm_yday tm.Unix.tm_isdst

let () =
  let t = Unix.gettimeofday () in
  Printf.printf "gettimeofday after 2020: %b, close to time: %b\n" (t > 1577836800.0)
    (abs_float (t -. Unix.time ()) < 2.0);
  Printf.printf "epoch: %s\n" (show (Unix.gmtime 0.0));
  Printf.printf "leap day: %s\n" (show (Unix.gmtime 951782400.5));
  (* The calendar conversions start at the epoch. *)
  Printf.printf "before the epoch: %s\n"
    (try show (Unix.gmtime (-1.0)) with Unix.Unix_error (e, f, arg) ->
       Printf.sprintf "Unix_error (%s, %S, %S)" (Unix.error_message e) f arg);
  Printf.printf "this year: %b\n" ((Unix.gmtime t).Unix.tm_year >= 120)
