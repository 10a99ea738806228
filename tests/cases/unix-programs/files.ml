(* Descriptors, bounds checks and directory listings. *)
let report label f =
  let text =
    try f () with
    | Invalid_argument s -> "Invalid_argument: " ^ s
    | Unix.Unix_error (e, cmd, arg) ->
        Printf.sprintf "Unix_error: %s %S %S" (Unix.error_message e) cmd arg
    | End_of_file -> "End_of_file" in
  Printf.printf "%-16s %s\n" label text

let dir = Filename.temp_file "unixdir" ""

let () =
  Sys.remove dir;
  Unix.mkdir dir 0o755;
  let name = Filename.concat dir "a.txt" in
  let fd = Unix.openfile name [Unix.O_WRONLY; Unix.O_CREAT; Unix.O_TRUNC] 0o644 in
  let buf = "hello world" in
  report "write" (fun () -> string_of_int (Unix.write fd buf 0 5));
  report "single_write" (fun () -> string_of_int (Unix.single_write fd buf 5 0));
  report "write bad ofs" (fun () -> string_of_int (Unix.write fd buf (-1) 2));
  report "write bad len" (fun () -> string_of_int (Unix.write fd buf 10 2));
  report "single_write bad" (fun () ->
    string_of_int (Unix.single_write fd buf 0 12));
  Unix.close fd;
  let fd = Unix.openfile name [Unix.O_RDONLY] 0 in
  let into = String.make 8 '.' in
  report "read" (fun () ->
    let n = Unix.read fd into 1 7 in Printf.sprintf "%d %S" n into);
  report "read bad" (fun () -> string_of_int (Unix.read fd into 4 5));
  Unix.close fd;
  report "size" (fun () -> string_of_int (Unix.stat name).Unix.st_size);
  report "stat missing" (fun () ->
    let missing = Filename.concat dir "none" in
    try ignore (Unix.stat missing); "found"
    with Unix.Unix_error (e, cmd, arg) ->
      Printf.sprintf "%s %S, path given: %b" (Unix.error_message e) cmd
        (arg = missing));
  let b = Filename.concat dir "b.txt" in
  close_out (open_out b);
  (* Listing: "." and ".." and the two files, sorted here since the
     system's order is its own. *)
  let listing () =
    let d = Unix.opendir dir in
    let rec all acc =
      match (try Some (Unix.readdir d) with End_of_file -> None) with
      | Some n -> all (n :: acc)
      | None -> acc in
    let names = all [] in
    (d, String.concat " " (List.sort compare names)) in
  let d, names = listing () in
  report "readdir" (fun () -> names);
  report "rewinddir" (fun () ->
    Unix.rewinddir d;
    let rec count n =
      match (try Some (Unix.readdir d) with End_of_file -> None) with
      | Some _ -> count (n + 1)
      | None -> n in
    string_of_int (count 0));
  Unix.closedir d;
  report "closedir again" (fun () -> Unix.closedir d; "ok");
  report "readdir closed" (fun () -> Unix.readdir d);
  Unix.unlink name;
  Unix.unlink b;
  Unix.rmdir dir;
  report "opendir removed" (fun () -> ignore (Unix.opendir dir); "opened")
