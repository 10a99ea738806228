(* Arg: parsing of the command line against a list of option descriptions *)

type spec =
  | Unit of (unit -> unit)
  | Bool of (bool -> unit)
  | Set of bool ref
  | Clear of bool ref
  | String of (string -> unit)
  | Set_string of string ref
  | Int of (int -> unit)
  | Set_int of int ref
  | Float of (float -> unit)
  | Set_float of float ref
  | Tuple of spec list
  | Symbol of string list * (string -> unit)
  | Rest of (string -> unit)

type key = string
type doc = string
type usage_msg = string
type anon_fun = string -> unit

exception Bad of string
exception Help of string

type error =
  | Unknown of string
  | Wrong of string * string * string
  | Missing of string
  | Message of string

exception Stop of error

open Printf

let rec assoc3 x = function
  | [] -> raise Not_found
  | (y1, y2, _) :: t -> if y1 = x then y2 else assoc3 x t

let symbol_list_text prefix sep suffix = function
  | [] -> "<none>"
  | h :: t ->
      let b = Buffer.create 100 in
      Buffer.add_string b prefix;
      Buffer.add_string b h;
      List.iter (fun s -> Buffer.add_string b sep; Buffer.add_string b s) t;
      Buffer.add_string b suffix;
      Buffer.contents b

let help_action () = raise (Stop (Unknown "-help"))

let add_help_options speclist =
  let has key = List.exists (fun (k, _, _) -> k = key) speclist in
  let add1 =
    if has "-help" then []
    else ["-help", Unit help_action, " Display this list of options"] in
  let add2 =
    if has "--help" then []
    else ["--help", Unit help_action, " Display this list of options"] in
  speclist @ (add1 @ add2)

let usage_to_buffer b speclist errmsg =
  bprintf b "%s\n" errmsg;
  List.iter
    (function
      | key, Symbol (l, _), doc ->
          bprintf b "  %s %s%s\n" key (symbol_list_text "{" "|" "}" l) doc
      | key, _, doc -> bprintf b "  %s %s\n" key doc)
    (add_help_options speclist)

let usage speclist errmsg =
  let b = Buffer.create 200 in
  usage_to_buffer b speclist errmsg;
  eprintf "%s" (Buffer.contents b)

let current = ref 0

let parse_argv ?(current = current) argv speclist anonfun errmsg =
  let l = Array.length argv in
  let b = Buffer.create 200 in
  let initpos = !current in
  let report_error error =
    let progname = if initpos < l then argv.(initpos) else "(?)" in
    begin match error with
    | Unknown "-help" | Unknown "--help" -> ()
    | Unknown s -> bprintf b "%s: unknown option `%s'.\n" progname s
    | Wrong (opt, arg, expected) ->
        bprintf b "%s: wrong argument `%s'; option `%s' expects %s.\n"
          progname arg opt expected
    | Missing s -> bprintf b "%s: option `%s' needs an argument.\n" progname s
    | Message s -> bprintf b "%s: %s.\n" progname s
    end;
    usage_to_buffer b speclist errmsg;
    match error with
    | Unknown "-help" | Unknown "--help" -> raise (Help (Buffer.contents b))
    | Unknown _ | Wrong _ | Missing _ | Message _ ->
        raise (Bad (Buffer.contents b)) in
  incr current;
  while !current < l do
    let s = argv.(!current) in
    if String.length s >= 1 && s.[0] = '-' then begin
      let action =
        try assoc3 s speclist with Not_found -> report_error (Unknown s) in
      (* The argument after the option, consumed by the caller. *)
      let next () =
        if !current + 1 < l then argv.(!current + 1)
        else raise (Stop (Missing s)) in
      let rec treat_action = function
        | Unit f -> f ()
        | Bool f ->
            let arg = next () in
            begin try f (bool_of_string arg)
            with Invalid_argument "bool_of_string" ->
              raise (Stop (Wrong (s, arg, "a boolean")))
            end;
            incr current
        | Set r -> r := true
        | Clear r -> r := false
        | String f -> let arg = next () in f arg; incr current
        | Set_string r -> r := next (); incr current
        | Int f ->
            let arg = next () in
            begin try f (int_of_string arg)
            with Failure "int_of_string" ->
              raise (Stop (Wrong (s, arg, "an integer")))
            end;
            incr current
        | Set_int r ->
            let arg = next () in
            begin try r := int_of_string arg
            with Failure "int_of_string" ->
              raise (Stop (Wrong (s, arg, "an integer")))
            end;
            incr current
        | Float f ->
            let arg = next () in
            begin try f (float_of_string arg)
            with Failure "float_of_string" ->
              raise (Stop (Wrong (s, arg, "a float")))
            end;
            incr current
        | Set_float r ->
            let arg = next () in
            begin try r := float_of_string arg
            with Failure "float_of_string" ->
              raise (Stop (Wrong (s, arg, "a float")))
            end;
            incr current
        | Tuple specs -> List.iter treat_action specs
        | Symbol (symb, f) ->
            let arg = next () in
            if List.mem arg symb then begin f arg; incr current end
            else
              raise (Stop (Wrong (s, arg,
                                  "one of: " ^ symbol_list_text "" " " "" symb)))
        | Rest f ->
            while !current < l - 1 do
              f argv.(!current + 1);
              incr current
            done in
      begin try treat_action action with
      | Bad m -> report_error (Message m)
      | Stop e -> report_error e
      end;
      incr current
    end
    else begin
      begin try anonfun s with Bad m -> report_error (Message m) end;
      incr current
    end
  done

let parse speclist anonfun errmsg =
  try parse_argv Sys.argv speclist anonfun errmsg with
  | Bad msg -> eprintf "%s" msg; exit 2
  | Help msg -> printf "%s" msg; exit 0

(* The column where the text of a documentation starts: after its first
   word (the name of the option's argument) and the spaces behind it. *)
let doc_split_column s =
  let len = String.length s in
  let i = try String.index s ' ' with Not_found -> len in
  let rec skip j = if j < len && s.[j] = ' ' then skip (j + 1) else j in
  skip i

let align speclist =
  let completed = add_help_options speclist in
  let len =
    List.fold_left
      (fun len (key, spec, doc) ->
        let w =
          match spec with
          | Symbol _ -> String.length key
          | _ -> String.length key + doc_split_column doc in
        if w > len then w else len)
      0 completed in
  List.map
    (fun (key, spec, doc) ->
      let cut = doc_split_column doc in
      match spec with
      | Symbol _ -> key, spec, "\n" ^ String.make (len - cut + 3) ' ' ^ doc
      | _ ->
          let spaces = String.make (len - String.length key - cut) ' ' in
          key, spec,
          String.sub doc 0 cut ^ spaces
          ^ String.sub doc cut (String.length doc - cut))
    completed
