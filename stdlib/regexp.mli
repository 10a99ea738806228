(* Regexp: the regular-expression literals of the extended language.

   The lexer splits the text of a literal into tokens, the analysis counts
   its capturing groups and collects the group names and callouts, the
   printer turns the tokens back into pattern text for the matcher, and
   the class result gives a program the groups of a match. The type
   checker calls tokens_of_string and then typ_of_tokens on every regexp
   literal; the translation turns the tokens and the analysis into
   constants through the run-time declarations of token and typ.

   Layout. The items are in the order of the module block as far as an
   interface can give it: the implementation's block puts the declaration
   of charclass after the class result and the type t, away from token,
   and places the exception Error and the exceptions Double_defined_group
   and Too_many_callouts among the lexer's private helpers, tables and
   entry functions. An interface cannot declare private values, and token
   and charclass refer to each other, so they are one recursive
   declaration here: charclass comes right after token, and the three
   exceptions follow the type t, in their relative order. *)

type token =
    MetaChar of char
  | Group of string option * token list
  | Escaped of string
  | Quoted of string
  | Quantifier of bool * int * int * token
  | Char of char
  | CharClass of bool * charclass list
  | Comment of string
  | Modifier of string
  | Cluster of string * token list
  | LookAhead of bool * token list
  | LookBehind of bool * token list
  | Independent of token list
  | PBackRef of string
  | Recursive of string option
  | CallOut of int
  | CallOutByName of string
and charclass =
    ClassChar of token
  | ClassPOSIX of bool * string
  | ClassRange of token * token
  | ClassQuoted of string

(* The analysis of a literal: the number of capturing groups, the named
   groups with their numbers, the numeric callouts, and the named callouts
   with the numbers given to them; each list holds the latest entry
   first. *)
type typ = {
  num_of_groups : int;
  named_groups : (string * int) list;
  callouts : int list;
  named_callouts : (string * int) list;
}

(* Raises Error (p, p + 1, "Unmatched " followed by the character) when the
   text has a ")" that closes no group. *)
val tokens_of_string : string -> token list

(* Raises Double_defined_group and Too_many_callouts. *)
val typ_of_tokens : token list -> typ

val pattern_of_tokens : typ -> token list -> string

(* The groups of a match: built from the literal's typ and the array of the
   matched strings indexed by group number, which has at least
   num_of_groups + 1 elements. *)
class result :
  typ ->
  string array ->
  object
    method _group : int -> string
    method _groups : string array
    method _named_group : string -> string
    method _named_groups : (string * string) list
    method _unsafe_group : int -> string
  end

(* The parameter is a phantom. *)
type 'a t = { string : string; typ : typ; result : result }

(* Start position, end position and message *)
exception Error of int * int * string
exception Double_defined_group of string
exception Too_many_callouts
