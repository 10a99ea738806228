(* The driver of table-driven LALR(1) parsers. The automaton is the
   runtime's; it reads and writes the fields of parser_env by position and
   asks the driver for tokens, bigger stacks, semantic actions and the
   error function. *)

open Lexing

type parser_env = {
  mutable s_stack : int array;
  mutable v_stack : Obj.t array;
  mutable symb_start_stack : position array;
  mutable symb_end_stack : position array;
  mutable stacksize : int;
  mutable stackbase : int;
  mutable curr_char : int;
  mutable lval : Obj.t;
  mutable symb_start : position;
  mutable symb_end : position;
  mutable asp : int;
  mutable rule_len : int;
  mutable rule_number : int;
  mutable sp : int;
  mutable state : int;
  mutable errflag : int;
}

type parse_tables = {
  actions : (parser_env -> Obj.t) array;
  transl_const : int array;
  transl_block : int array;
  lhs : string;
  len : string;
  defred : string;
  dgoto : string;
  sindex : string;
  rindex : string;
  gindex : string;
  tablesize : int;
  table : string;
  check : string;
  error_function : string -> unit;
  names_const : string;
  names_block : string;
}

exception YYexit of Obj.t

exception Parse_error

type parser_input =
    Start
  | Token_read
  | Stacks_grown_1
  | Stacks_grown_2
  | Semantic_action_computed
  | Error_detected

type parser_output =
    Read_token
  | Raise_parse_error
  | Grow_stacks_1
  | Grow_stacks_2
  | Compute_semantic_action
  | Call_error_function

external parse_engine : parse_tables -> parser_env -> parser_input -> Obj.t -> parser_output
  = "dovo_parse_engine"

(* One environment serves every parser of the program; its stacks only
   grow. *)
let env =
  {
    s_stack = Array.make 100 0;
    v_stack = Array.make 100 (Obj.repr ());
    symb_start_stack = Array.make 100 dummy_pos;
    symb_end_stack = Array.make 100 dummy_pos;
    stacksize = 100;
    stackbase = 0;
    curr_char = 0;
    lval = Obj.repr ();
    symb_start = dummy_pos;
    symb_end = dummy_pos;
    asp = 0;
    rule_len = 0;
    rule_number = 0;
    sp = 0;
    state = 0;
    errflag = 0;
  }

let grow_stacks () =
  let oldsize = env.stacksize in
  let newsize = oldsize * 2 in
  let new_s = Array.make newsize 0
  and new_v = Array.make newsize (Obj.repr ())
  and new_start = Array.make newsize dummy_pos
  and new_end = Array.make newsize dummy_pos in
  Array.blit env.s_stack 0 new_s 0 oldsize;
  env.s_stack <- new_s;
  Array.blit env.v_stack 0 new_v 0 oldsize;
  env.v_stack <- new_v;
  Array.blit env.symb_start_stack 0 new_start 0 oldsize;
  env.symb_start_stack <- new_start;
  Array.blit env.symb_end_stack 0 new_end 0 oldsize;
  env.symb_end_stack <- new_end;
  env.stacksize <- newsize

(* Drops every parsed value, so that none stays reachable. *)
let clear_parser () =
  Array.fill env.v_stack 0 env.stacksize (Obj.repr ());
  env.lval <- Obj.repr ()

let current_lookahead_fun = ref (fun (_ : Obj.t) -> false)

(* A parse saves the fields of the parse in progress and gives them back,
   however it ends, so that a semantic action may run a parse of its own:
   the inner parse starts above the right-hand side of the rule being
   reduced (which the outer parse reads after the action), and the outer
   parse gets back its lookahead token with its value and positions, and
   the rule that the position functions describe. *)
let run_parser tables start lexer lexbuf =
  let rec loop cmd arg =
    match parse_engine tables env cmd arg with
    | Read_token ->
        let t = Obj.repr (lexer lexbuf) in
        env.symb_start <- lexbuf.lex_start_p;
        env.symb_end <- lexbuf.lex_curr_p;
        loop Token_read t
    | Raise_parse_error -> raise Parse_error
    | Compute_semantic_action ->
        let (action, value) =
          try (Semantic_action_computed, tables.actions.(env.rule_number) env)
          with Parse_error -> (Error_detected, Obj.repr ())
        in
        loop action value
    | Grow_stacks_1 ->
        grow_stacks ();
        loop Stacks_grown_1 (Obj.repr ())
    | Grow_stacks_2 ->
        grow_stacks ();
        loop Stacks_grown_2 (Obj.repr ())
    | Call_error_function ->
        tables.error_function "syntax error";
        loop Error_detected (Obj.repr ())
  in
  let init_asp = env.asp
  and init_sp = env.sp
  and init_stackbase = env.stackbase
  and init_state = env.state
  and init_curr_char = env.curr_char
  and init_lval = env.lval
  and init_symb_start = env.symb_start
  and init_symb_end = env.symb_end
  and init_rule_len = env.rule_len
  and init_rule_number = env.rule_number
  and init_errflag = env.errflag in
  if env.asp > env.sp then env.sp <- env.asp;
  env.stackbase <- env.sp + 1;
  env.curr_char <- start;
  env.symb_end <- lexbuf.lex_curr_p;
  try loop Start (Obj.repr ())
  with exn ->
    let curr_char = env.curr_char in
    env.asp <- init_asp;
    env.sp <- init_sp;
    env.stackbase <- init_stackbase;
    env.state <- init_state;
    env.curr_char <- init_curr_char;
    env.lval <- init_lval;
    env.symb_start <- init_symb_start;
    env.symb_end <- init_symb_end;
    env.rule_len <- init_rule_len;
    env.rule_number <- init_rule_number;
    env.errflag <- init_errflag;
    match exn with
    | YYexit v -> Obj.magic v
    | _ ->
        current_lookahead_fun :=
          (fun tok ->
            if Obj.is_block tok then tables.transl_block.(Obj.tag tok) = curr_char
            else tables.transl_const.(Obj.magic tok) = curr_char);
        raise exn

let peek_val env n = Obj.magic env.v_stack.(env.asp - n)

let symbol_start_pos () =
  if env.rule_len > 0 then env.symb_start_stack.(env.asp - env.rule_len + 1)
  else env.symb_end_stack.(env.asp)

let symbol_end_pos () = env.symb_end_stack.(env.asp)

let rhs_start_pos n = env.symb_start_stack.(env.asp - (env.rule_len - n))

let rhs_end_pos n = env.symb_end_stack.(env.asp - (env.rule_len - n))

let symbol_start () = (symbol_start_pos ()).pos_cnum

let symbol_end () = (symbol_end_pos ()).pos_cnum

let rhs_start n = (rhs_start_pos n).pos_cnum

let rhs_end n = (rhs_end_pos n).pos_cnum

let is_current_lookahead tok = !current_lookahead_fun (Obj.repr tok)

let parse_error (_ : string) = ()
