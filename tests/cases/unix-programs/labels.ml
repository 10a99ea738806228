(* The labelled view holds Unix's own values. *)
let () =
  Printf.printf "opendir shared: %b\n"
    (Obj.repr UnixLabels.opendir == Obj.repr Unix.opendir);
  Printf.printf "read shared: %b\n"
    (Obj.repr UnixLabels.read == Obj.repr Unix.read);
  let fd = UnixLabels.openfile "labels.ml" ~mode:[UnixLabels.O_RDONLY] ~perm:0 in
  let buf = String.create 6 in
  let n = UnixLabels.read fd ~buf ~pos:0 ~len:6 in
  UnixLabels.close fd;
  Printf.printf "%d %S\n" n buf
