(* Filename: operations on file names, and temporary files.

   The operations that depend on the operating system's conventions exist
   in three sets, Win32, Unix and Cygwin; the one matching Sys.os_type is
   installed when the module is initialised. *)

let generic_quote quotequote s =
  let l = String.length s in
  let b = Buffer.create (l + 20) in
  Buffer.add_char b '\'';
  for i = 0 to l - 1 do
    if s.[i] = '\'' then Buffer.add_string b quotequote
    else Buffer.add_char b s.[i]
  done;
  Buffer.add_char b '\'';
  Buffer.contents b

let generic_basename rindex_dir_sep current_dir_name name =
  let base =
    try
      let p = rindex_dir_sep name + 1 in
      String.sub name p (String.length name - p)
    with Not_found -> name in
  if base = "" then current_dir_name else base

let generic_dirname rindex_dir_sep current_dir_name dir_sep name =
  try
    match rindex_dir_sep name with
    | 0 -> dir_sep
    | n -> String.sub name 0 n
  with Not_found -> current_dir_name

let starts_with s prefix =
  String.length s >= String.length prefix
  && String.sub s 0 (String.length prefix) = prefix

let ends_with s suffix =
  let ls = String.length s and lx = String.length suffix in
  ls >= lx && String.sub s (ls - lx) lx = suffix

let temp_dir_win32 = try Sys.getenv "TEMP" with Not_found -> "."
let temp_dir_unix = try Sys.getenv "TMPDIR" with Not_found -> "/tmp"

module Unix = struct
  let current_dir_name = "."
  let parent_dir_name = ".."
  let dir_sep = "/"
  let is_dir_sep s i = s.[i] = '/'
  let rindex_dir_sep s = String.rindex s '/'
  let is_relative n = String.length n < 1 || n.[0] <> '/'
  let is_implicit n =
    is_relative n && not (starts_with n "./") && not (starts_with n "../")
  let check_suffix name suff = ends_with name suff
  let temp_dir_name = temp_dir_unix
  let quote = generic_quote "'\\''"
  let basename = generic_basename rindex_dir_sep current_dir_name
  let dirname = generic_dirname rindex_dir_sep current_dir_name dir_sep
end

module Win32 = struct
  let current_dir_name = "."
  let parent_dir_name = ".."
  let dir_sep = "\\"
  let is_dir_sep s i = let c = s.[i] in c = '/' || c = '\\' || c = ':'
  let rindex_dir_sep s =
    let rec pos i =
      if i < 0 then raise Not_found
      else if is_dir_sep s i then i
      else pos (i - 1) in
    pos (String.length s - 1)
  let is_relative n =
    (String.length n < 1 || n.[0] <> '/')
    && (String.length n < 1 || n.[0] <> '\\')
    && (String.length n < 2 || n.[1] <> ':')
  let is_implicit n =
    is_relative n
    && not (starts_with n "./") && not (starts_with n ".\\")
    && not (starts_with n "../") && not (starts_with n "..\\")
  let check_suffix name suff =
    ends_with (String.map Char.lowercase name) (String.map Char.lowercase suff)
  let temp_dir_name = temp_dir_win32

  (* Double quotes around the name; backslashes are doubled where the
     command line's reader would take them as escapes: before a double
     quote (which is escaped itself) and at the end. *)
  let quote s =
    let l = String.length s in
    let b = Buffer.create (l + 20) in
    let add_backslashes n =
      for _i = 1 to n do Buffer.add_char b '\\' done in
    let rec text i =
      if i = l then Buffer.add_char b '"'
      else
        match s.[i] with
        | '"' | '\\' -> backslashes 0 i
        | c -> Buffer.add_char b c; text (i + 1)
    and backslashes n i =
      if i = l then begin
        add_backslashes (2 * n);
        Buffer.add_char b '"'
      end
      else
        match s.[i] with
        | '"' ->
            add_backslashes (2 * n + 1);
            Buffer.add_char b '"';
            text (i + 1)
        | '\\' -> backslashes (n + 1) (i + 1)
        | _ -> add_backslashes n; text i in
    Buffer.add_char b '"';
    text 0;
    Buffer.contents b

  let has_drive s =
    let is_letter = function 'A' .. 'Z' | 'a' .. 'z' -> true | _ -> false in
    String.length s >= 2 && is_letter s.[0] && s.[1] = ':'

  let split_drive s =
    if has_drive s then String.sub s 0 2, String.sub s 2 (String.length s - 2)
    else "", s

  let basename s =
    let _, path = split_drive s in
    generic_basename rindex_dir_sep current_dir_name path

  let dirname s =
    let drive, path = split_drive s in
    drive ^ generic_dirname rindex_dir_sep current_dir_name dir_sep path
end

module Cygwin = struct
  let current_dir_name = "."
  let parent_dir_name = ".."
  let dir_sep = "/"
  let is_dir_sep = Win32.is_dir_sep
  let rindex_dir_sep = Win32.rindex_dir_sep
  let is_relative = Win32.is_relative
  let is_implicit = Win32.is_implicit
  let check_suffix = Win32.check_suffix
  let temp_dir_name = Unix.temp_dir_name
  let quote = Unix.quote
  let basename = generic_basename rindex_dir_sep current_dir_name
  let dirname = generic_dirname rindex_dir_sep current_dir_name dir_sep
end

let current_dir_name, parent_dir_name, dir_sep, is_dir_sep, rindex_dir_sep,
    is_relative, is_implicit, check_suffix, temp_dir_name, quote, basename,
    dirname =
  match Sys.os_type with
  | "Cygwin" ->
      Cygwin.current_dir_name, Cygwin.parent_dir_name, Cygwin.dir_sep,
      Cygwin.is_dir_sep, Cygwin.rindex_dir_sep, Cygwin.is_relative,
      Cygwin.is_implicit, Cygwin.check_suffix, Cygwin.temp_dir_name,
      Cygwin.quote, Cygwin.basename, Cygwin.dirname
  | "Unix" ->
      Unix.current_dir_name, Unix.parent_dir_name, Unix.dir_sep,
      Unix.is_dir_sep, Unix.rindex_dir_sep, Unix.is_relative,
      Unix.is_implicit, Unix.check_suffix, Unix.temp_dir_name,
      Unix.quote, Unix.basename, Unix.dirname
  | "Win32" ->
      Win32.current_dir_name, Win32.parent_dir_name, Win32.dir_sep,
      Win32.is_dir_sep, Win32.rindex_dir_sep, Win32.is_relative,
      Win32.is_implicit, Win32.check_suffix, Win32.temp_dir_name,
      Win32.quote, Win32.basename, Win32.dirname
  | _ -> raise (Assert_failure ("filename", 170, 9))

let concat dirname filename =
  let l = String.length dirname in
  if l = 0 || is_dir_sep dirname (l - 1) then dirname ^ filename
  else dirname ^ (dir_sep ^ filename)

let chop_suffix name suff =
  let n = String.length name - String.length suff in
  if n < 0 then invalid_arg "Filename.chop_suffix" else String.sub name 0 n

let chop_extension name =
  let rec search_dot i =
    if i < 0 || is_dir_sep name i then invalid_arg "Filename.chop_extension"
    else if name.[i] = '.' then String.sub name 0 i
    else search_dot (i - 1) in
  search_dot (String.length name - 1)

external open_desc : string -> open_flag list -> int -> int = "dovo_sys_open"
external close_desc : int -> unit = "dovo_sys_close"

let prng = Random.State.make_self_init ()

let temp_file_name prefix suffix =
  let rnd = Random.State.bits prng land 0xFFFFFF in
  concat temp_dir_name (Printf.sprintf "%s%06x%s" prefix rnd suffix)

(* Temporary files are created exclusively, readable and writable by their
   owner only; a name already taken is replaced by another, up to 1000
   times. *)
let temp_file prefix suffix =
  let rec try_name counter =
    let name = temp_file_name prefix suffix in
    try
      close_desc (open_desc name [Open_wronly; Open_creat; Open_excl] 0o600);
      name
    with Sys_error _ as e ->
      if counter >= 1000 then raise e else try_name (counter + 1) in
  try_name 0

let open_temp_file ?(mode = [Open_text]) prefix suffix =
  let rec try_name counter =
    let name = temp_file_name prefix suffix in
    try
      name,
      open_out_gen (Open_wronly :: Open_creat :: Open_excl :: mode) 0o600 name
    with Sys_error _ as e ->
      if counter >= 1000 then raise e else try_name (counter + 1) in
  try_name 0
