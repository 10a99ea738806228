(* Format: the pretty-printer.

   A formatter queues text pieces, box openings and closings and break
   hints as tokens. The size of a break hint or of a box is known once the
   next hint is queued or the box is closed (the scan stack tracks the
   elements still waiting for it); a token is printed as soon as its size
   is known, or as soon as the material queued behind it no longer fits on
   the line, in which case its size counts as infinite. *)

(* Sizes of queued tokens: a width, or, while unknown, minus the value of
   the right total when the token was made. *)
type size

external size_of_int : int -> size = "%identity"
external int_of_size : size -> int = "%identity"

let pp_infinity = 1000000010

(* Margins and minimum space stay below the infinite size. *)
let pp_limit n = if n < pp_infinity then n else pred pp_infinity

type block_type =
    Pp_hbox
  | Pp_vbox
  | Pp_hvbox
  | Pp_hovbox
  | Pp_box
  | Pp_fits

type tag = string

(* The tab stops of one tabulation box, in ascending order. *)
type tblock = Pp_tbox of int list ref

type pp_token =
    Pp_text of string
  | Pp_break of int * int
  | Pp_tbreak of int * int
  | Pp_stab
  | Pp_begin of int * block_type
  | Pp_end
  | Pp_tbegin of tblock
  | Pp_tend
  | Pp_newline
  | Pp_if_newline
  | Pp_open_tag of tag
  | Pp_close_tag

type pp_queue_elem = {
  mutable elem_size : size;
  token : pp_token;
  length : int;
}

(* An element whose size is not settled yet, with the right total just
   after it was queued. *)
type pp_scan_elem = Scan_elem of int * pp_queue_elem

(* A box being printed: the kind chosen for it and its width reference. *)
type pp_format_elem = Format_elem of block_type * int

type 'a queue_elem = Nil | Cons of 'a queue_cell

and 'a queue_cell = {
  mutable head : 'a;
  mutable tail : 'a queue_elem;
}

type 'a queue = {
  mutable insert : 'a queue_elem;
  mutable body : 'a queue_elem;
}

type formatter_tag_functions = {
  mark_open_tag : tag -> string;
  mark_close_tag : tag -> string;
  print_open_tag : tag -> unit;
  print_close_tag : tag -> unit;
}

type formatter = {
  mutable pp_scan_stack : pp_scan_elem list;
  mutable pp_format_stack : pp_format_elem list;
  mutable pp_tbox_stack : tblock list;
  mutable pp_tag_stack : tag list;
  mutable pp_mark_stack : tag list;
  mutable pp_margin : int;
  mutable pp_min_space_left : int;
  mutable pp_max_indent : int;
  mutable pp_space_left : int;
  mutable pp_current_indent : int;
  mutable pp_is_new_line : bool;
  mutable pp_left_total : int;
  mutable pp_right_total : int;
  mutable pp_curr_depth : int;
  mutable pp_max_boxes : int;
  mutable pp_ellipsis : string;
  mutable pp_output_function : string -> int -> int -> unit;
  mutable pp_flush_function : unit -> unit;
  mutable pp_output_newline : unit -> unit;
  mutable pp_output_spaces : int -> unit;
  mutable pp_print_tags : bool;
  mutable pp_mark_tags : bool;
  mutable pp_mark_open_tag : tag -> string;
  mutable pp_mark_close_tag : tag -> string;
  mutable pp_print_open_tag : tag -> unit;
  mutable pp_print_close_tag : tag -> unit;
  pp_queue : pp_queue_elem queue;
}

(* The token queue *)

let make_queue () = { insert = Nil; body = Nil }

let clear_queue q = q.insert <- Nil; q.body <- Nil

let add_queue x q =
  let c = Cons { head = x; tail = Nil } in
  match q.insert with
  | Cons cell -> q.insert <- c; cell.tail <- c
  | Nil -> q.insert <- c; q.body <- c

exception Empty_queue

let peek_queue q =
  match q.body with
  | Cons cell -> cell.head
  | Nil -> raise Empty_queue

let take_queue q =
  match q.body with
  | Cons cell ->
      q.body <- cell.tail;
      (match cell.tail with Nil -> q.insert <- Nil | Cons _ -> ());
      cell.head
  | Nil -> raise Empty_queue

(* Output through the formatter's functions *)

let pp_output_string state s = state.pp_output_function s 0 (String.length s)

let pp_output_newline state = state.pp_output_newline ()

let pp_display_blanks state n = state.pp_output_spaces n

(* Line breaks *)

let break_new_line state offset width =
  pp_output_newline state;
  state.pp_is_new_line <- true;
  let indent = state.pp_margin - width + offset in
  let real_indent =
    if state.pp_max_indent < indent then state.pp_max_indent else indent in
  state.pp_current_indent <- real_indent;
  state.pp_space_left <- state.pp_margin - state.pp_current_indent;
  pp_display_blanks state state.pp_current_indent

let break_line state width = break_new_line state 0 width

let break_same_line state width =
  state.pp_space_left <- state.pp_space_left - width;
  pp_display_blanks state width

(* A box that would start past the maximum indentation starts a new line,
   unless the enclosing box never breaks. *)
let pp_force_break_line state =
  match state.pp_format_stack with
  | Format_elem (bl_ty, width) :: _ ->
      if width > state.pp_space_left then begin
        match bl_ty with
        | Pp_fits | Pp_hbox -> ()
        | Pp_vbox | Pp_hvbox | Pp_hovbox | Pp_box -> break_line state width
      end
  | [] -> pp_output_newline state

(* Drops the token behind a Pp_if_newline. A token whose size is still
   unknown holds minus a running total, not a width: it leaves the space
   left alone. *)
let pp_skip_token state =
  let e = take_queue state.pp_queue in
  state.pp_left_total <- state.pp_left_total - e.length;
  let size = int_of_size e.elem_size in
  if size >= 0 then state.pp_space_left <- state.pp_space_left + size

(* A tab stop at column n, after the stops at or below it. *)
let rec add_tab n = function
  | [] -> [n]
  | x :: l as ls -> if n < x then n :: ls else x :: add_tab n l

(* Printing one token of the given size *)

let format_pp_token state size = function
  | Pp_text s ->
      state.pp_space_left <- state.pp_space_left - size;
      pp_output_string state s;
      state.pp_is_new_line <- false
  | Pp_begin (off, ty) ->
      let insertion_point = state.pp_margin - state.pp_space_left in
      if insertion_point > state.pp_max_indent then pp_force_break_line state;
      let offset = state.pp_space_left - off in
      let bl_type =
        match ty with
        | Pp_vbox -> Pp_vbox
        | _ -> if size > state.pp_space_left then ty else Pp_fits in
      state.pp_format_stack <-
        Format_elem (bl_type, offset) :: state.pp_format_stack
  | Pp_end ->
      begin match state.pp_format_stack with
      | _ :: (_ :: _ as ls) -> state.pp_format_stack <- ls
      | _ -> ()
      end
  | Pp_tbegin tbox -> state.pp_tbox_stack <- tbox :: state.pp_tbox_stack
  | Pp_tend ->
      begin match state.pp_tbox_stack with
      | _ :: ls -> state.pp_tbox_stack <- ls
      | [] -> ()
      end
  | Pp_stab ->
      begin match state.pp_tbox_stack with
      | Pp_tbox tabs :: _ ->
          tabs := add_tab (state.pp_margin - state.pp_space_left) !tabs
      | [] -> ()
      end
  | Pp_tbreak (n, off) ->
      let insertion_point = state.pp_margin - state.pp_space_left in
      begin match state.pp_tbox_stack with
      | Pp_tbox tabs :: _ ->
          let rec find = function
            | x :: l -> if x >= insertion_point then x else find l
            | [] -> raise Not_found in
          let tab =
            match !tabs with
            | [] -> insertion_point
            | first :: _ -> (try find !tabs with Not_found -> first) in
          let offset = tab - insertion_point in
          if offset >= 0 then break_same_line state (offset + n)
          else break_new_line state (tab + off) state.pp_margin
      | [] -> ()
      end
  | Pp_newline ->
      begin match state.pp_format_stack with
      | Format_elem (_, width) :: _ -> break_line state width
      | [] -> pp_output_newline state
      end
  | Pp_if_newline ->
      if state.pp_current_indent <> state.pp_margin - state.pp_space_left
      then pp_skip_token state
  | Pp_break (n, off) ->
      begin match state.pp_format_stack with
      | Format_elem (ty, width) :: _ ->
          begin match ty with
          | Pp_hbox | Pp_fits -> break_same_line state n
          | Pp_vbox | Pp_hvbox -> break_new_line state off width
          | Pp_hovbox ->
              if size > state.pp_space_left then break_new_line state off width
              else break_same_line state n
          | Pp_box ->
              if state.pp_is_new_line then break_same_line state n
              else if size > state.pp_space_left then
                break_new_line state off width
              else if state.pp_current_indent > state.pp_margin - width + off
              then break_new_line state off width
              else break_same_line state n
          end
      | [] -> ()
      end
  | Pp_open_tag tag_name ->
      pp_output_string state (state.pp_mark_open_tag tag_name);
      state.pp_mark_stack <- tag_name :: state.pp_mark_stack
  | Pp_close_tag ->
      begin match state.pp_mark_stack with
      | tag_name :: tags ->
          pp_output_string state (state.pp_mark_close_tag tag_name);
          state.pp_mark_stack <- tags
      | [] -> ()
      end

(* Prints the queued tokens whose size is known, and those of unknown size
   while the pending material does not fit on the line. *)
let rec advance_loop state =
  let e = peek_queue state.pp_queue in
  let size = int_of_size e.elem_size in
  if not (size < 0
          && state.pp_right_total - state.pp_left_total < state.pp_space_left)
  then begin
    ignore (take_queue state.pp_queue);
    format_pp_token state (if size < 0 then pp_infinity else size) e.token;
    state.pp_left_total <- e.length + state.pp_left_total;
    advance_loop state
  end

let advance_left state = try advance_loop state with Empty_queue -> ()

let enqueue_advance state tok =
  state.pp_right_total <- state.pp_right_total + tok.length;
  add_queue tok state.pp_queue;
  advance_left state

let pp_enqueue state token =
  state.pp_right_total <- state.pp_right_total + token.length;
  add_queue token state.pp_queue

let make_queue_elem size tok len = { elem_size = size; token = tok; length = len }

let enqueue_string_as state size s =
  enqueue_advance state (make_queue_elem (size_of_int size) (Pp_text s) size)

let enqueue_string state s = enqueue_string_as state (String.length s) s

(* The scan stack *)

let scan_stack_bottom =
  [Scan_elem (-1, make_queue_elem (size_of_int (-1)) (Pp_text "") 0)]

let clear_scan_stack state = state.pp_scan_stack <- scan_stack_bottom

(* Settles the size of the top element of the scan stack: a break hint's
   when ty is true, a box opening's otherwise. *)
let set_size state ty =
  match state.pp_scan_stack with
  | Scan_elem (left_tot, queue_elem) :: t ->
      let size = int_of_size queue_elem.elem_size in
      if left_tot < state.pp_left_total then clear_scan_stack state
      else begin
        match queue_elem.token with
        | Pp_break _ | Pp_tbreak _ ->
            if ty then begin
              queue_elem.elem_size <- size_of_int (state.pp_right_total + size);
              state.pp_scan_stack <- t
            end
        | Pp_begin _ ->
            if not ty then begin
              queue_elem.elem_size <- size_of_int (state.pp_right_total + size);
              state.pp_scan_stack <- t
            end
        | Pp_text _ | Pp_stab | Pp_tbegin _ | Pp_tend | Pp_end | Pp_newline
        | Pp_if_newline | Pp_open_tag _ | Pp_close_tag -> ()
      end
  | [] -> ()

let scan_push b state tok =
  pp_enqueue state tok;
  if b then set_size state true;
  state.pp_scan_stack <- Scan_elem (state.pp_right_total, tok) :: state.pp_scan_stack

(* Boxes *)

let pp_open_box_gen state indent br_ty =
  state.pp_curr_depth <- state.pp_curr_depth + 1;
  if state.pp_curr_depth < state.pp_max_boxes then
    let elem =
      make_queue_elem (size_of_int (- state.pp_right_total))
        (Pp_begin (indent, br_ty)) 0 in
    scan_push false state elem
  else if state.pp_curr_depth = state.pp_max_boxes then
    enqueue_string state state.pp_ellipsis

let pp_open_sys_box state = pp_open_box_gen state 0 Pp_hovbox

let pp_close_box state () =
  if state.pp_curr_depth > 1 then begin
    if state.pp_curr_depth < state.pp_max_boxes then begin
      pp_enqueue state (make_queue_elem (size_of_int 0) Pp_end 0);
      set_size state true;
      set_size state false
    end;
    state.pp_curr_depth <- state.pp_curr_depth - 1
  end

(* Semantic tags *)

let pp_open_tag state tag_name =
  if state.pp_print_tags then begin
    state.pp_tag_stack <- tag_name :: state.pp_tag_stack;
    state.pp_print_open_tag tag_name
  end;
  if state.pp_mark_tags then
    pp_enqueue state (make_queue_elem (size_of_int 0) (Pp_open_tag tag_name) 0)

let pp_close_tag state () =
  if state.pp_mark_tags then
    pp_enqueue state (make_queue_elem (size_of_int 0) Pp_close_tag 0);
  if state.pp_print_tags then begin
    match state.pp_tag_stack with
    | tag_name :: tags ->
        state.pp_print_close_tag tag_name;
        state.pp_tag_stack <- tags
    | [] -> ()
  end

let pp_set_print_tags state b = state.pp_print_tags <- b
let pp_set_mark_tags state b = state.pp_mark_tags <- b
let pp_get_print_tags state () = state.pp_print_tags
let pp_get_mark_tags state () = state.pp_mark_tags
let pp_set_tags state b = pp_set_print_tags state b; pp_set_mark_tags state b

let pp_get_formatter_tag_functions state () = {
  mark_open_tag = state.pp_mark_open_tag;
  mark_close_tag = state.pp_mark_close_tag;
  print_open_tag = state.pp_print_open_tag;
  print_close_tag = state.pp_print_close_tag;
}

let pp_set_formatter_tag_functions state fns =
  state.pp_mark_open_tag <- fns.mark_open_tag;
  state.pp_mark_close_tag <- fns.mark_close_tag;
  state.pp_print_open_tag <- fns.print_open_tag;
  state.pp_print_close_tag <- fns.print_close_tag

(* Re-initialisation and flushing *)

let pp_rinit state =
  clear_queue state.pp_queue;
  state.pp_left_total <- 1;
  state.pp_right_total <- 1;
  clear_scan_stack state;
  state.pp_format_stack <- [];
  state.pp_tbox_stack <- [];
  state.pp_tag_stack <- [];
  state.pp_mark_stack <- [];
  state.pp_current_indent <- 0;
  state.pp_curr_depth <- 0;
  state.pp_space_left <- state.pp_margin;
  pp_open_sys_box state

(* Closes every box, prints everything pending and starts afresh. *)
let pp_flush_queue state b =
  while state.pp_curr_depth > 1 do pp_close_box state () done;
  state.pp_right_total <- pp_infinity;
  advance_left state;
  if b then pp_output_newline state;
  pp_rinit state

(* Text *)

let pp_print_as state isize s =
  if state.pp_curr_depth < state.pp_max_boxes then
    enqueue_string_as state isize s

let pp_print_string state s = pp_print_as state (String.length s) s
let pp_print_int state i = pp_print_string state (string_of_int i)
let pp_print_float state f = pp_print_string state (string_of_float f)
let pp_print_bool state b = pp_print_string state (string_of_bool b)
let pp_print_char state c = pp_print_as state 1 (String.make 1 c)

(* A run of literal characters of a format, laid out as one text token per
   character would be, queued as one token: between two queued texts no
   size is settled or tested, so they print as one. A pending
   Pp_if_newline drops exactly the token behind it: that is the first
   character alone. *)
let pp_print_literal state s =
  let len = String.length s in
  if len > 0 && state.pp_curr_depth < state.pp_max_boxes then begin
    let pending_if_newline =
      match state.pp_queue.insert with
      | Cons { head = { token = Pp_if_newline } } -> true
      | _ -> false in
    if pending_if_newline && len > 1 then begin
      enqueue_string_as state 1 (String.sub s 0 1);
      enqueue_string_as state (len - 1) (String.sub s 1 (len - 1))
    end
    else enqueue_string_as state len s
  end

let pp_open_hbox state () = pp_open_box_gen state 0 Pp_hbox
let pp_open_vbox state indent = pp_open_box_gen state indent Pp_vbox
let pp_open_hvbox state indent = pp_open_box_gen state indent Pp_hvbox
let pp_open_hovbox state indent = pp_open_box_gen state indent Pp_hovbox
let pp_open_box state indent = pp_open_box_gen state indent Pp_box

let pp_print_newline state () =
  pp_flush_queue state true; state.pp_flush_function ()

let pp_print_flush state () =
  pp_flush_queue state false; state.pp_flush_function ()

let pp_force_newline state () =
  if state.pp_curr_depth < state.pp_max_boxes then
    enqueue_advance state (make_queue_elem (size_of_int 0) Pp_newline 0)

let pp_print_if_newline state () =
  if state.pp_curr_depth < state.pp_max_boxes then
    enqueue_advance state (make_queue_elem (size_of_int 0) Pp_if_newline 0)

(* Break hints *)

let pp_print_break state width offset =
  if state.pp_curr_depth < state.pp_max_boxes then
    let elem =
      make_queue_elem (size_of_int (- state.pp_right_total))
        (Pp_break (width, offset)) width in
    scan_push true state elem

let pp_print_space state () = pp_print_break state 1 0
let pp_print_cut state () = pp_print_break state 0 0

(* Tabulation boxes *)

let pp_open_tbox state () =
  state.pp_curr_depth <- state.pp_curr_depth + 1;
  if state.pp_curr_depth < state.pp_max_boxes then
    let elem = make_queue_elem (size_of_int 0) (Pp_tbegin (Pp_tbox (ref []))) 0 in
    enqueue_advance state elem

let pp_close_tbox state () =
  if state.pp_curr_depth > 1 then begin
    if state.pp_curr_depth < state.pp_max_boxes then
      enqueue_advance state (make_queue_elem (size_of_int 0) Pp_tend 0);
    state.pp_curr_depth <- state.pp_curr_depth - 1
  end

let pp_print_tbreak state width offset =
  if state.pp_curr_depth < state.pp_max_boxes then
    let elem =
      make_queue_elem (size_of_int (- state.pp_right_total))
        (Pp_tbreak (width, offset)) width in
    scan_push true state elem

let pp_print_tab state () = pp_print_tbreak state 0 0

let pp_set_tab state () =
  if state.pp_curr_depth < state.pp_max_boxes then
    enqueue_advance state (make_queue_elem (size_of_int 0) Pp_stab 0)

(* Geometry and limits *)

let pp_set_max_boxes state n = if n > 1 then state.pp_max_boxes <- n
let pp_get_max_boxes state () = state.pp_max_boxes
let pp_over_max_boxes state () = state.pp_curr_depth = state.pp_max_boxes

let pp_set_ellipsis_text state s = state.pp_ellipsis <- s
let pp_get_ellipsis_text state () = state.pp_ellipsis

let pp_set_min_space_left state n =
  if n >= 1 then begin
    let n = pp_limit n in
    state.pp_min_space_left <- n;
    state.pp_max_indent <- state.pp_margin - state.pp_min_space_left;
    pp_rinit state
  end

let pp_set_max_indent state n = pp_set_min_space_left state (state.pp_margin - n)
let pp_get_max_indent state () = state.pp_max_indent

let pp_set_margin state n =
  if n >= 1 then begin
    let n = pp_limit n in
    state.pp_margin <- n;
    let new_max_indent =
      if state.pp_max_indent <= state.pp_margin then state.pp_max_indent
      else
        let m = state.pp_margin - state.pp_min_space_left in
        let half = state.pp_margin / 2 in
        let m = if m >= half then m else half in
        if m >= 1 then m else 1 in
    pp_set_max_indent state new_max_indent
  end

let pp_get_margin state () = state.pp_margin

(* Output functions *)

let pp_set_formatter_output_functions state f g =
  state.pp_output_function <- f;
  state.pp_flush_function <- g

let pp_get_formatter_output_functions state () =
  state.pp_output_function, state.pp_flush_function

let pp_set_all_formatter_output_functions state f g h i =
  pp_set_formatter_output_functions state f g;
  state.pp_output_newline <- (fun () -> h ());
  state.pp_output_spaces <- (fun n -> i n)

let pp_get_all_formatter_output_functions state () =
  state.pp_output_function, state.pp_flush_function,
  state.pp_output_newline, state.pp_output_spaces

let pp_set_formatter_out_channel state oc =
  state.pp_output_function <- output oc;
  state.pp_flush_function <- (fun () -> flush oc)

(* Making formatters *)

let default_pp_mark_open_tag s = "<" ^ s ^ ">"
let default_pp_mark_close_tag s = "</" ^ s ^ ">"

let pp_make_formatter f g h i =
  let pp_q = make_queue () in
  let sys_tok = make_queue_elem (size_of_int (-1)) (Pp_begin (0, Pp_hovbox)) 0 in
  add_queue sys_tok pp_q;
  let sys_scan_stack = Scan_elem (1, sys_tok) :: scan_stack_bottom in
  {
    pp_scan_stack = sys_scan_stack;
    pp_format_stack = [];
    pp_tbox_stack = [];
    pp_tag_stack = [];
    pp_mark_stack = [];
    pp_margin = 78;
    pp_min_space_left = 10;
    pp_max_indent = 78 - 10;
    pp_space_left = 78;
    pp_current_indent = 0;
    pp_is_new_line = true;
    pp_left_total = 1;
    pp_right_total = 1;
    pp_curr_depth = 1;
    pp_max_boxes = max_int;
    pp_ellipsis = ".";
    pp_output_function = f;
    pp_flush_function = g;
    pp_output_newline = h;
    pp_output_spaces = i;
    pp_print_tags = false;
    pp_mark_tags = false;
    pp_mark_open_tag = default_pp_mark_open_tag;
    pp_mark_close_tag = default_pp_mark_close_tag;
    pp_print_open_tag = ignore;
    pp_print_close_tag = ignore;
    pp_queue = pp_q;
  }

(* The spaces of every formatter are taken from this one line. *)
let blank_line = String.make 80 ' '

(* Both look up the formatter's output function at each call, so that
   replacing it redirects line breaks and indentation too. *)
let display_newline state () = state.pp_output_function "\n" 0 1

let rec display_blanks state n =
  if n > 0 then
    if n <= 80 then state.pp_output_function blank_line 0 n
    else begin
      state.pp_output_function blank_line 0 80;
      display_blanks state (n - 80)
    end

let make_formatter f g =
  let ppf = pp_make_formatter f g ignore ignore in
  ppf.pp_output_newline <- display_newline ppf;
  ppf.pp_output_spaces <- display_blanks ppf;
  ppf

let formatter_of_out_channel oc =
  make_formatter (output oc) (fun () -> flush oc)

let formatter_of_buffer b = make_formatter (Buffer.add_substring b) ignore

let stdbuf = Buffer.create 512

let str_formatter = formatter_of_buffer stdbuf
let std_formatter = formatter_of_out_channel stdout
let err_formatter = formatter_of_out_channel stderr

let flush_str_formatter () =
  pp_flush_queue str_formatter false;
  let s = Buffer.contents stdbuf in
  Buffer.reset stdbuf;
  s

(* The twins on the standard formatter *)

let open_hbox = pp_open_hbox std_formatter
and open_vbox = pp_open_vbox std_formatter
and open_hvbox = pp_open_hvbox std_formatter
and open_hovbox = pp_open_hovbox std_formatter
and open_box = pp_open_box std_formatter
and close_box = pp_close_box std_formatter
and open_tag = pp_open_tag std_formatter
and close_tag = pp_close_tag std_formatter
and print_as = pp_print_as std_formatter
and print_string = pp_print_string std_formatter
and print_int = pp_print_int std_formatter
and print_float = pp_print_float std_formatter
and print_char = pp_print_char std_formatter
and print_bool = pp_print_bool std_formatter
and print_break = pp_print_break std_formatter
and print_cut = pp_print_cut std_formatter
and print_space = pp_print_space std_formatter
and force_newline = pp_force_newline std_formatter
and print_flush = pp_print_flush std_formatter
and print_newline = pp_print_newline std_formatter
and print_if_newline = pp_print_if_newline std_formatter

and open_tbox = pp_open_tbox std_formatter
and close_tbox = pp_close_tbox std_formatter
and print_tbreak = pp_print_tbreak std_formatter
and set_tab = pp_set_tab std_formatter
and print_tab = pp_print_tab std_formatter

and set_margin = pp_set_margin std_formatter
and get_margin = pp_get_margin std_formatter
and set_max_indent = pp_set_max_indent std_formatter
and get_max_indent = pp_get_max_indent std_formatter
and set_max_boxes = pp_set_max_boxes std_formatter
and get_max_boxes = pp_get_max_boxes std_formatter
and over_max_boxes = pp_over_max_boxes std_formatter
and set_ellipsis_text = pp_set_ellipsis_text std_formatter
and get_ellipsis_text = pp_get_ellipsis_text std_formatter

and set_formatter_out_channel = pp_set_formatter_out_channel std_formatter
and set_formatter_output_functions =
  pp_set_formatter_output_functions std_formatter
and get_formatter_output_functions =
  pp_get_formatter_output_functions std_formatter
and set_all_formatter_output_functions =
  pp_set_all_formatter_output_functions std_formatter
and get_all_formatter_output_functions =
  pp_get_all_formatter_output_functions std_formatter

and set_formatter_tag_functions = pp_set_formatter_tag_functions std_formatter
and get_formatter_tag_functions = pp_get_formatter_tag_functions std_formatter
and set_print_tags = pp_set_print_tags std_formatter
and get_print_tags = pp_get_print_tags std_formatter
and set_mark_tags = pp_set_mark_tags std_formatter
and get_mark_tags = pp_get_mark_tags std_formatter
and set_tags = pp_set_tags std_formatter

(* Format strings: the conversions of Printf and the "@" directives *)

module Index = Printf.DovointernalPr.Index
module Formats = Printf.DovointernalPr.Formats

external format_to_string : ('a, 'b, 'c, 'd, 'e, 'f) format6 -> string
  = "%identity"

let rec add_index k n = if k <= 0 then n else add_index (k - 1) (Index.succ_index n)

let total_argument_count fmt =
  let ac = Formats.count_arguments_of_format fmt in
  ac.Formats.ac_rglr + ac.Formats.ac_skip + ac.Formats.ac_rdrs

let format_invalid_arg msg fmt i =
  let sfmt = format_to_string fmt in
  let at =
    if i < String.length sfmt then " (" ^ String.make 1 sfmt.[i] ^ ")."
    else "." in
  invalid_arg
    ("fprintf: " ^ msg ^ " ``" ^ sfmt ^ "'', giving up at character number "
     ^ string_of_int i ^ at)

let invalid_format fmt i = format_invalid_arg "bad format" fmt i

let invalid_integer fmt i = format_invalid_arg "bad integer specification" fmt i

(* The text that a "%a" printer prints, in the formatter mode. *)
let string_of_printer printer arg =
  let b = Buffer.create 512 in
  let ppf = formatter_of_buffer b in
  printer ppf arg;
  pp_flush_queue ppf false;
  Buffer.contents b

(* The printing functions of one mode: to_s says whether "%a" and "%t"
   printers return strings; get_out gives the formatter of an application.
   The result takes the continuation and the format. *)
let make_format_printer to_s get_out k fmt =
  let kpr fmt args =
    let ppf = get_out fmt in
    (* A format, and each nested format printed in place, has its own
       print-as cell: the size for its next item. *)
    let rec interpret fmt n k =
      let sfmt = format_to_string fmt in
      let len = String.length sfmt in
      let print_as = ref None in
      let print_as_char c =
        match !print_as with
        | None -> pp_print_char ppf c
        | Some size -> pp_print_as ppf size (String.make 1 c); print_as := None in
      let print_as_string s =
        match !print_as with
        | None -> pp_print_string ppf s
        | Some size -> pp_print_as ppf size s; print_as := None in
      let rec doprn n i =
        if i >= len then k n
        else
          match String.unsafe_get sfmt i with
          | '%' ->
              Formats.decode_conversion fmt args n i cont_s cont_a cont_t
                cont_f cont_m
          | '@' ->
              let j = succ i in
              if j >= len then invalid_format fmt j
              else begin
                match String.unsafe_get sfmt j with
                | '[' -> do_open_box n (succ j)
                | ']' -> pp_close_box ppf (); doprn n (succ j)
                | '{' -> do_open_tag n (succ j)
                | '}' -> pp_close_tag ppf (); doprn n (succ j)
                | ' ' -> pp_print_space ppf (); doprn n (succ j)
                | ',' -> pp_print_cut ppf (); doprn n (succ j)
                | '?' -> pp_print_flush ppf (); doprn n (succ j)
                | '.' -> pp_print_newline ppf (); doprn n (succ j)
                | '\n' -> pp_force_newline ppf (); doprn n (succ j)
                | ';' -> do_break n (succ j)
                | '<' ->
                    let got_size size n p =
                      print_as := Some size;
                      doprn n (skip_gt p) in
                    get_int n (succ j) got_size
                | '@' -> print_as_char '@'; doprn n (succ j)
                | _ -> invalid_format fmt j
              end
          | c ->
              if !print_as <> None then begin print_as_char c; doprn n (succ i) end
              else begin
                let j = literal_end (succ i) in
                pp_print_literal ppf (String.sub sfmt i (j - i));
                doprn n j
              end
      (* The end of the literal run from j: the next "%" or "@". *)
      and literal_end j =
        if j >= len then j
        else
          match String.unsafe_get sfmt j with
          | '%' | '@' -> j
          | _ -> literal_end (succ j)
      and cont_s n s i = print_as_string s; doprn n i
      and cont_a n printer arg i =
        if to_s then
          print_as_string ((Obj.magic printer : unit -> Obj.t -> string) () arg)
        else (Obj.magic printer : formatter -> Obj.t -> unit) ppf arg;
        doprn n i
      and cont_t n printer i =
        if to_s then print_as_string ((Obj.magic printer : unit -> string) ())
        else (Obj.magic printer : formatter -> unit) ppf;
        doprn n i
      and cont_f n i = pp_print_flush ppf (); doprn n i
      and cont_m n xf i =
        let m = add_index (total_argument_count xf) n in
        interpret (Obj.magic xf) n (fun _ -> doprn m i)
      (* An integer of a description: literal digits, or a conversion
         giving its text; c receives it, the index and the position. *)
      and get_int n p c =
        if p >= len then invalid_integer fmt p
        else
          match String.unsafe_get sfmt p with
          | ' ' -> get_int n (succ p) c
          | '%' ->
              let cont_s n s i =
                let v = try int_of_string s with Failure _ -> invalid_integer fmt i in
                c v n i
              and cont_a _ _ _ i = invalid_integer fmt i
              and cont_t _ _ i = invalid_integer fmt i
              and cont_f _ i = invalid_integer fmt i
              and cont_m _ _ i = invalid_integer fmt i in
              Formats.decode_conversion fmt args n p cont_s cont_a cont_t
                cont_f cont_m
          | _ ->
              let rec digits j =
                if j >= len then invalid_integer fmt j
                else
                  match String.unsafe_get sfmt j with
                  | '0' .. '9' | '-' -> digits (succ j)
                  | _ ->
                      let v =
                        if j = p then 0
                        else
                          try int_of_string (String.sub sfmt p (j - p))
                          with Failure _ -> invalid_integer fmt j in
                      c v n j in
              digits p
      and skip_gt p =
        if p >= len then invalid_format fmt p
        else
          match String.unsafe_get sfmt p with
          | ' ' -> skip_gt (succ p)
          | '>' -> succ p
          | _ -> invalid_format fmt p
      and get_box_kind q =
        if q >= len then Pp_box, q
        else
          match String.unsafe_get sfmt q with
          | 'h' ->
              let q = succ q in
              if q >= len then Pp_hbox, q
              else begin
                match String.unsafe_get sfmt q with
                | 'o' ->
                    let q = succ q in
                    if q >= len then format_invalid_arg "bad box format" fmt q
                    else begin
                      match String.unsafe_get sfmt q with
                      | 'v' -> Pp_hovbox, succ q
                      | c ->
                          format_invalid_arg
                            ("bad box name ho" ^ String.make 1 c) fmt q
                    end
                | 'v' -> Pp_hvbox, succ q
                | _ -> Pp_hbox, q
              end
          | 'b' -> Pp_box, succ q
          | 'v' -> Pp_vbox, succ q
          | _ -> Pp_box, q
      and do_open_box n p =
        if p >= len || String.unsafe_get sfmt p <> '<' then begin
          pp_open_box_gen ppf 0 Pp_box;
          doprn n p
        end
        else begin
          let kind, q = get_box_kind (succ p) in
          let got_offset offset n r =
            pp_open_box_gen ppf offset kind;
            doprn n (skip_gt r) in
          get_int n q got_offset
        end
      and do_break n p =
        if p >= len || String.unsafe_get sfmt p <> '<' then begin
          pp_print_break ppf 1 0;
          doprn n p
        end
        else
          let got_spaces nspaces n q =
            let got_offset offset n r =
              pp_print_break ppf nspaces offset;
              doprn n (skip_gt r) in
            get_int n q got_offset in
          get_int n (succ p) got_spaces
      and do_open_tag n p =
        if p >= len || String.unsafe_get sfmt p <> '<' then begin
          pp_open_tag ppf "";
          doprn n p
        end
        else
          let got_name name n q =
            pp_open_tag ppf name;
            doprn n (skip_gt q) in
          get_tag_name n (succ p) got_name
      (* A tag name: its text, with the texts of its conversions. *)
      and get_tag_name n s c =
        let rec get pieces n s j =
          if j >= len || String.unsafe_get sfmt j = '>' then
            c (String.concat "" (List.rev (String.sub sfmt s (j - s) :: pieces)))
              n j
          else if String.unsafe_get sfmt j = '%' then begin
            let pieces = String.sub sfmt s (j - s) :: pieces in
            let cont_s n text i = get (text :: pieces) n i i
            and cont_a n printer arg i =
              let text =
                if to_s then (Obj.magic printer : unit -> Obj.t -> string) () arg
                else
                  string_of_printer
                    (Obj.magic printer : formatter -> Obj.t -> unit) arg in
              get (text :: pieces) n i i
            and cont_t n printer i =
              let text =
                if to_s then (Obj.magic printer : unit -> string) ()
                else
                  string_of_printer
                    (fun ppf () -> (Obj.magic printer : formatter -> unit) ppf)
                    () in
              get (text :: pieces) n i i
            and cont_f _ i =
              format_invalid_arg "bad tag name specification" fmt i
            and cont_m _ _ i =
              format_invalid_arg "bad tag name specification" fmt i in
            Formats.decode_conversion fmt args n j cont_s cont_a cont_t
              cont_f cont_m
          end
          else get pieces n s (succ j) in
        get [] n s s in
      doprn n 0
    in
    interpret fmt (Index.index_of_int 0) (fun _ -> k ppf) in
  Formats.collect_arguments kpr fmt

let kfprintf k ppf = make_format_printer false (fun _ -> ppf) k

let fprintf ppf = kfprintf ignore ppf
let printf fmt = fprintf std_formatter fmt
let eprintf fmt = fprintf err_formatter fmt

let ifprintf _ fmt = Formats.collect_arguments (fun _ _ -> ()) fmt

let ksprintf k =
  let b = Buffer.create 512 in
  let finish ppf =
    pp_flush_queue ppf false;
    let s = Buffer.contents b in
    Buffer.reset b;
    k s in
  make_format_printer true (fun _ -> formatter_of_buffer b) finish

let kprintf = ksprintf

let sprintf fmt = ksprintf (fun s -> s) fmt

let bprintf b =
  make_format_printer false (fun _ -> formatter_of_buffer b)
    (fun ppf -> pp_flush_queue ppf false)

let () = at_exit print_flush
