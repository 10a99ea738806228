(* File names under the conventions of the runtime's system, Win32. *)
let show name f =
  print_string (name ^ ": ");
  (try print_string (f ()) with
   | Invalid_argument s -> print_string ("Invalid_argument " ^ s));
  print_newline ()

let each f l = String.concat " " (List.map (fun x -> "[" ^ f x ^ "]") l)
let bools f l = each (fun x -> string_of_bool (f x)) l

let () =
  show "os_type" (fun () -> Sys.os_type);
  show "names" (fun () -> Filename.current_dir_name ^ " " ^ Filename.parent_dir_name);
  show "concat" (fun () ->
    each (fun (d, f) -> Filename.concat d f) ["", "f"; "d\\", "f"; "d", "f"; "d/", "f"; "c:", "f"]);
  show "is_relative" (fun () ->
    bools Filename.is_relative ["C:x"; "c:\\"; "x:"; "/a"; "\\a"; "a"; "./a"; ""]);
  show "is_implicit" (fun () ->
    bools Filename.is_implicit ["./a"; "../a"; ".\\a"; "..\\a"; "a/b"; "/a"; ".a"]);
  show "check_suffix" (fun () ->
    bools (fun (n, s) -> Filename.check_suffix n s) ["A.ML", ".ml"; "a.ml", ".mli"; "ml", ".ml"]);
  show "chop_suffix" (fun () -> Filename.chop_suffix "abc" "xy");
  show "chop_suffix short" (fun () -> Filename.chop_suffix "a" "xy");
  show "chop_extension" (fun () -> each Filename.chop_extension ["a.tar.gz"; "a/.b"; "x."]);
  show "chop_extension in a directory" (fun () -> Filename.chop_extension "a.b\\c");
  show "chop_extension without a dot" (fun () -> Filename.chop_extension "abc");
  show "basename" (fun () ->
    each Filename.basename ["a/"; "/"; "C:\\a\\b.ml"; "C:x"; "a/b"; "b"; "C:"]);
  show "dirname" (fun () ->
    each Filename.dirname ["a"; "/a"; "C:\\a\\b"; "C:\\"; "C:a"; "a/b/"; "a\\b"]);
  show "quote" (fun () ->
    each Filename.quote ["a b"; "a\\"; "a\\\"b"; "a\\b"; "\""; ""]);
  show "temp_file" (fun () ->
    let name = Filename.temp_file "vt" ".tmp" in
    let base = Filename.basename name in
    let ok =
      Sys.file_exists name && Filename.check_suffix name ".tmp"
      && String.length base = 12 && String.sub base 0 2 = "vt"
      && Filename.concat Filename.temp_dir_name base = name in
    Sys.remove name;
    string_of_bool ok);
  show "open_temp_file" (fun () ->
    let name, oc = Filename.open_temp_file "vt" ".txt" in
    output_string oc "hello";
    close_out oc;
    let ic = open_in name in
    let line = input_line ic in
    close_in ic;
    Sys.remove name;
    line)
