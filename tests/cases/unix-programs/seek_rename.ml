(* A file created, written, read back at positions set by lseek, renamed
   and removed; the failures name the function and the file. *)
(* The temporary names differ from run to run: an argument that is one of
   them prints as its role. *)
let names = ref []

let error f =
  try f (); "no error"
  with Unix.Unix_error (e, cmd, arg) ->
    let arg = try List.assoc arg !names with Not_found -> Printf.sprintf "%S" arg in
    Printf.sprintf "Unix_error (%s, %S, %s)" (Unix.error_message e) cmd arg

let () =
  let dir = Filename.temp_file "seek" "" in
  Sys.remove dir;
  Unix.mkdir dir 0o700;
  let name = Filename.concat dir "data" and other = Filename.concat dir "moved" in
  names := [name, "NAME"; other, "OTHER"; dir, "DIR"];
  let fd = Unix.openfile name [Unix.O_RDWR; Unix.O_CREAT; Unix.O_EXCL] 0o600 in
  Printf.printf "wrote %d\n" (Unix.write fd "0123456789" 0 10);
  Printf.printf "seek end %d\n" (Unix.lseek fd 0 Unix.SEEK_END);
  Printf.printf "seek set %d\n" (Unix.lseek fd 3 Unix.SEEK_SET);
  let s = String.make 4 '.' in
  Printf.printf "read %d %S\n" (Unix.read fd s 0 4) s;
  Printf.printf "seek cur %d\n" (Unix.lseek fd (-2) Unix.SEEK_CUR);
  Printf.printf "read %d %S\n" (Unix.read fd s 0 4) s;
  Printf.printf "seek before the start: %s\n"
    (error (fun () -> ignore (Unix.lseek fd (-1) Unix.SEEK_SET)));
  Unix.close fd;
  let st = Unix.stat name in
  (* A file created for its owner alone stays closed to others, and so does
     the directory it lies in. *)
  Printf.printf "size %d, regular %b, owner-writable %b, others %o, directory others %o\n"
    st.Unix.st_size (st.Unix.st_kind = Unix.S_REG) (st.Unix.st_perm land 0o200 <> 0)
    (st.Unix.st_perm land 0o077) ((Unix.stat dir).Unix.st_perm land 0o077);
  Printf.printf "create again: %s\n"
    (error (fun () -> ignore (Unix.openfile name [Unix.O_RDWR; Unix.O_CREAT; Unix.O_EXCL] 0o600)));
  Unix.rename name other;
  Printf.printf "old name: %s\n" (error (fun () -> ignore (Unix.stat name)));
  Printf.printf "new name size %d\n" (Unix.stat other).Unix.st_size;
  Printf.printf "rename missing: %s\n" (error (fun () -> Unix.rename name other));
  Printf.printf "rmdir not empty: %s\n" (error (fun () -> Unix.rmdir dir));
  Unix.unlink other;
  Unix.rmdir dir;
  Printf.printf "removed: %b\n" (not (Sys.file_exists dir))
