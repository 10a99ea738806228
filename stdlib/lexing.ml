(* Lexer buffers and the table-driven lexing engines. The runtime's
   automata read and write the fields of lexbuf by position. *)

type position = {
  pos_fname : string;
  pos_lnum : int;
  pos_bol : int;
  pos_cnum : int;
}

let dummy_pos = { pos_fname = ""; pos_lnum = 0; pos_bol = 0; pos_cnum = -1 }

type lexbuf = {
  refill_buff : lexbuf -> unit;
  mutable lex_buffer : string;
  mutable lex_buffer_len : int;
  mutable lex_abs_pos : int;
  mutable lex_start_pos : int;
  mutable lex_curr_pos : int;
  mutable lex_last_pos : int;
  mutable lex_last_action : int;
  mutable lex_eof_reached : bool;
  mutable lex_mem : int array;
  mutable lex_start_p : position;
  mutable lex_curr_p : position;
}

type lex_tables = {
  lex_base : string;
  lex_backtrk : string;
  lex_default : string;
  lex_trans : string;
  lex_check : string;
  lex_base_code : string;
  lex_backtrk_code : string;
  lex_default_code : string;
  lex_trans_code : string;
  lex_check_code : string;
  lex_code : string;
}

external c_engine : lex_tables -> int -> lexbuf -> int = "dovo_lex_engine"
external c_new_engine : lex_tables -> int -> lexbuf -> int = "dovo_new_lex_engine"

(* After a token the start position is the previous end, and the end
   position is a new record with the token's absolute end offset. *)
let engine tbl state buf =
  let result = c_engine tbl state buf in
  if result >= 0 then begin
    buf.lex_start_p <- buf.lex_curr_p;
    buf.lex_curr_p <- { buf.lex_curr_p with pos_cnum = buf.lex_abs_pos + buf.lex_curr_pos }
  end;
  result

let new_engine tbl state buf =
  let result = c_new_engine tbl state buf in
  if result >= 0 then begin
    buf.lex_start_p <- buf.lex_curr_p;
    buf.lex_curr_p <- { buf.lex_curr_p with pos_cnum = buf.lex_abs_pos + buf.lex_curr_pos }
  end;
  result

let initial_pos = { pos_fname = ""; pos_lnum = 1; pos_bol = 0; pos_cnum = 0 }

(* The refill of buffers fed by a reading function. The bytes of the token
   in progress stay in the buffer: when the new bytes do not fit behind
   the valid ones, the token is moved to index 0 (of a string twice as
   long when needed) and every index and memory cell is rebased. *)
let lex_refill read_fun aux_buffer lexbuf =
  let read = read_fun aux_buffer (String.length aux_buffer) in
  let n =
    if read > 0 then read
    else begin
      lexbuf.lex_eof_reached <- true;
      0
    end
  in
  if lexbuf.lex_buffer_len + n > String.length lexbuf.lex_buffer then begin
    if lexbuf.lex_buffer_len - lexbuf.lex_start_pos + n <= String.length lexbuf.lex_buffer
    then
      String.blit lexbuf.lex_buffer lexbuf.lex_start_pos lexbuf.lex_buffer 0
        (lexbuf.lex_buffer_len - lexbuf.lex_start_pos)
    else begin
      let newlen = min (2 * String.length lexbuf.lex_buffer) Sys.max_string_length in
      if lexbuf.lex_buffer_len - lexbuf.lex_start_pos + n > newlen then
        failwith "Lexing.lex_refill: cannot grow buffer";
      let newbuf = String.create newlen in
      String.blit lexbuf.lex_buffer lexbuf.lex_start_pos newbuf 0
        (lexbuf.lex_buffer_len - lexbuf.lex_start_pos);
      lexbuf.lex_buffer <- newbuf
    end;
    let s = lexbuf.lex_start_pos in
    lexbuf.lex_abs_pos <- lexbuf.lex_abs_pos + s;
    lexbuf.lex_curr_pos <- lexbuf.lex_curr_pos - s;
    lexbuf.lex_start_pos <- 0;
    lexbuf.lex_last_pos <- lexbuf.lex_last_pos - s;
    lexbuf.lex_buffer_len <- lexbuf.lex_buffer_len - s;
    let t = lexbuf.lex_mem in
    for i = 0 to Array.length t - 1 do
      let v = t.(i) in
      if v >= 0 then t.(i) <- v - s
    done
  end;
  String.blit aux_buffer 0 lexbuf.lex_buffer lexbuf.lex_buffer_len n;
  lexbuf.lex_buffer_len <- lexbuf.lex_buffer_len + n

let from_function f =
  {
    refill_buff = lex_refill f (String.create 512);
    lex_buffer = String.create 1024;
    lex_buffer_len = 0;
    lex_abs_pos = 0;
    lex_start_pos = 0;
    lex_curr_pos = 0;
    lex_last_pos = 0;
    lex_last_action = 0;
    lex_eof_reached = false;
    lex_mem = [||];
    lex_start_p = initial_pos;
    lex_curr_p = initial_pos;
  }

let from_channel ic = from_function (fun buf n -> input ic buf 0 n)

(* The automaton clears lex_eof_reached after reading the end of input;
   the refill of a string buffer only sets it again. *)
let set_eof_reached lexbuf = lexbuf.lex_eof_reached <- true

let from_string s =
  {
    refill_buff = set_eof_reached;
    lex_buffer = s ^ "";
    lex_buffer_len = String.length s;
    lex_abs_pos = 0;
    lex_start_pos = 0;
    lex_curr_pos = 0;
    lex_last_pos = 0;
    lex_last_action = 0;
    lex_eof_reached = true;
    lex_mem = [||];
    lex_start_p = initial_pos;
    lex_curr_p = initial_pos;
  }

(* The copies of buffer bytes i1 to i2-1: a range that does not lie inside
   the buffer raises Invalid_argument with the function's name, instead of
   reading outside the string. *)
let copy_range name lexbuf i1 i2 =
  let len = i2 - i1 in
  if i1 < 0 || len < 0 || i1 > String.length lexbuf.lex_buffer - len then invalid_arg name
  else begin
    let s = String.create len in
    String.blit lexbuf.lex_buffer i1 s 0 len;
    s
  end

let lexeme lexbuf = copy_range "Lexing.lexeme" lexbuf lexbuf.lex_start_pos lexbuf.lex_curr_pos

let lexeme_char lexbuf i = String.get lexbuf.lex_buffer (lexbuf.lex_start_pos + i)

let lexeme_start lexbuf = lexbuf.lex_start_p.pos_cnum

let lexeme_end lexbuf = lexbuf.lex_curr_p.pos_cnum

let lexeme_start_p lexbuf = lexbuf.lex_start_p

let lexeme_end_p lexbuf = lexbuf.lex_curr_p

let flush_input lb =
  lb.lex_curr_pos <- 0;
  lb.lex_abs_pos <- 0;
  lb.lex_curr_p <- { lb.lex_curr_p with pos_cnum = 0 };
  lb.lex_buffer_len <- 0

(* The indices below are buffer indices, as the memory cells hold them. *)

let sub_lexeme lexbuf i1 i2 = copy_range "Lexing.sub_lexeme" lexbuf i1 i2

let sub_lexeme_opt lexbuf i1 i2 =
  if i1 >= 0 then Some (copy_range "Lexing.sub_lexeme_opt" lexbuf i1 i2) else None

let sub_lexeme_char lexbuf i = String.get lexbuf.lex_buffer i

let sub_lexeme_char_opt lexbuf i = if i >= 0 then Some (String.get lexbuf.lex_buffer i) else None
