(* Each layout is printed between brackets, with its line breaks shown as
   "|" so that one result takes one line. *)
let show name f =
  print_string (name ^ ": ");
  (try
     print_string "[";
     String.iter (fun c -> print_char (if c = '\n' then '|' else c)) (f ());
     print_string "]"
   with Invalid_argument s -> print_string ("Invalid_argument " ^ s));
  print_newline ()

let untyped s : (unit, Format.formatter, unit) format = Obj.magic s
let untyped_s s : (string, unit, string) format = Obj.magic s

(* The text printed on a fresh formatter of the given margin. *)
let on_margin margin print =
  let b = Buffer.create 16 in
  let ppf = Format.formatter_of_buffer b in
  Format.pp_set_margin ppf margin;
  print ppf;
  Format.pp_print_flush ppf ();
  Buffer.contents b

let () =
  show "box that fits" (fun () -> Format.sprintf "@[a@ b@]");
  show "vertical box" (fun () -> Format.sprintf "@[<v>a@ b@]");
  show "vertical box, offset" (fun () -> Format.sprintf "@[<v 3>a@,b@]");
  show "break description" (fun () -> Format.sprintf "@[<v>a@;<1 2>b@]");
  show "hint outside a box" (fun () -> Format.sprintf "%d@ %s" 1 "x");
  show "hvbox too wide" (fun () ->
    on_margin 10 (fun ppf -> Format.fprintf ppf "@[<hv 2>aaaa@ bbbb@ cccc@]"));
  show "hovbox too wide" (fun () ->
    on_margin 10 (fun ppf -> Format.fprintf ppf "@[<hov 2>aaaa@ bbbb@ cccc@]"));
  show "hbox never breaks" (fun () ->
    on_margin 10 (fun ppf -> Format.fprintf ppf "@[<h>aaaa@ bbbb@ cccc@]"));
  show "forced newline" (fun () -> Format.sprintf "@[a@\nb@]");
  show "at sign" (fun () -> Format.sprintf "a@@b");
  show "depth limit" (fun () ->
    on_margin 78 (fun ppf ->
      Format.pp_set_max_boxes ppf 3;
      Format.fprintf ppf "@[A@[B@ C@]D@]"));
  show "tags" (fun () ->
    on_margin 78 (fun ppf ->
      Format.pp_set_tags ppf true;
      Format.fprintf ppf "@{<t>x@}@{<t-%d>y@}@{z@}" 5));
  show "tab without stops" (fun () ->
    on_margin 78 (fun ppf ->
      Format.pp_open_tbox ppf ();
      Format.pp_print_string ppf "ab";
      Format.pp_print_tbreak ppf 3 0;
      Format.pp_print_string ppf "c";
      Format.pp_close_tbox ppf ()));
  show "printers" (fun () ->
    let b = Buffer.create 16 in
    Format.bprintf b "<%a|%t>" Format.pp_print_int 42
      (fun ppf -> Format.pp_print_string ppf "t");
    Buffer.contents b);
  show "string printers" (fun () ->
    Format.sprintf "<%a|%t>" (fun () x -> string_of_int x) 7 (fun () -> "t"));
  show "geometry" (fun () ->
    let ppf = Format.formatter_of_buffer (Buffer.create 1) in
    let get () =
      string_of_int (Format.pp_get_margin ppf ()) ^ "/"
      ^ string_of_int (Format.pp_get_max_indent ppf ()) in
    let a = get () in
    Format.pp_set_max_indent ppf 78;
    let b = get () in
    Format.pp_set_max_indent ppf 40;
    let c = get () in
    Format.pp_set_margin ppf 50;
    let d = get () in
    Format.pp_set_margin ppf 0;
    let e = get () in
    Format.pp_set_margin ppf 12;
    let f = get () in
    String.concat " " [a; b; c; d; e; f]);
  show "spaces" (fun () ->
    let calls = ref [] in
    let ppf =
      Format.make_formatter (fun _ _ n -> calls := string_of_int n :: !calls) ignore in
    let _, _, _, spaces = Format.pp_get_all_formatter_output_functions ppf () in
    spaces 200;
    spaces 0;
    spaces 80;
    String.concat " " (List.rev !calls));
  show "str_formatter" (fun () ->
    Format.fprintf Format.str_formatter "abc";
    let first = Format.flush_str_formatter () in
    first ^ "," ^ Format.flush_str_formatter ());
  show "ifprintf" (fun () ->
    Format.ifprintf Format.err_formatter "%d %s" 1 "x"; "nothing");
  show "bad format at the end" (fun () -> Format.sprintf (untyped_s "ab@"));
  show "bad format" (fun () -> Format.sprintf (untyped_s "@%"));
  show "bad box name" (fun () -> Format.sprintf (untyped_s "@[<hoz>"));
  show "bad box format" (fun () -> Format.sprintf (untyped_s "@[<ho"));
  show "bad integer" (fun () -> Format.sprintf "@[<v %s>@]" "x");
  (* The space behind print_if_newline is dropped while its size is still
     unknown: dropping it leaves the space left on the line alone, so no
     line break follows from it. *)
  show "if_newline drops an unsettled break" (fun () ->
    on_margin 5 (fun ppf ->
      Format.pp_set_max_indent ppf 4;
      Format.pp_print_break ppf 2 (-1);
      Format.pp_print_if_newline ppf ();
      Format.pp_print_space ppf ();
      Format.pp_open_box ppf 4;
      Format.pp_print_string ppf "x";
      Format.pp_close_box ppf ()));
  Format.printf "@[queued@]";
  Format.eprintf "never printed";
  print_string "first";
  print_newline ()
