(* A small interpreter of a first-order expression language: variants for
   the syntax and the values, matching to evaluate, association lists for
   environments. *)
type expr =
  | Int of int
  | Var of string
  | Add of expr * expr
  | Sub of expr * expr
  | Mul of expr * expr
  | Div of expr * expr
  | Mod of expr * expr
  | Lt of expr * expr
  | Eq of expr * expr
  | If of expr * expr * expr
  | Let of string * expr * expr
  | Call of string * expr list

type value = VInt of int | VBool of bool

exception Type_error of string

let functions : (string, string list * expr) Hashtbl.t = Hashtbl.create 16

let to_int = function VInt n -> n | VBool _ -> raise (Type_error "int expected")
let to_bool = function VBool b -> b | VInt _ -> raise (Type_error "bool expected")

let rec eval env = function
  | Int n -> VInt n
  | Var x -> List.assoc x env
  | Add (a, b) -> VInt (to_int (eval env a) + to_int (eval env b))
  | Sub (a, b) -> VInt (to_int (eval env a) - to_int (eval env b))
  | Mul (a, b) -> VInt (to_int (eval env a) * to_int (eval env b))
  | Div (a, b) -> VInt (to_int (eval env a) / to_int (eval env b))
  | Mod (a, b) -> VInt (to_int (eval env a) mod to_int (eval env b))
  | Lt (a, b) -> VBool (to_int (eval env a) < to_int (eval env b))
  | Eq (a, b) -> VBool (to_int (eval env a) = to_int (eval env b))
  | If (c, t, e) -> if to_bool (eval env c) then eval env t else eval env e
  | Let (x, e, body) -> eval ((x, eval env e) :: env) body
  | Call (f, args) ->
      let params, body = Hashtbl.find functions f in
      let values = List.map (eval env) args in
      eval (List.combine params values) body

let define name params body = Hashtbl.replace functions name (params, body)

let () =
  (* fib n = if n < 2 then n else fib (n - 1) + fib (n - 2) *)
  define "fib" [ "n" ]
    (If (Lt (Var "n", Int 2), Var "n",
         Add (Call ("fib", [ Sub (Var "n", Int 1) ]), Call ("fib", [ Sub (Var "n", Int 2) ]))));
  (* gcd a b = if b = 0 then a else gcd b (a mod b) *)
  define "gcd" [ "a"; "b" ]
    (If (Eq (Var "b", Int 0), Var "a", Call ("gcd", [ Var "b"; Mod (Var "a", Var "b") ])));
  (* sumgcd lo hi: the sum of gcd i 360 over lo..hi, split in halves *)
  define "sumgcd" [ "lo"; "hi" ]
    (If (Eq (Var "lo", Var "hi"), Call ("gcd", [ Var "lo"; Int 360 ]),
         Let ("mid", Div (Add (Var "lo", Var "hi"), Int 2),
              Add (Call ("sumgcd", [ Var "lo"; Var "mid" ]),
                   Call ("sumgcd", [ Add (Var "mid", Int 1); Var "hi" ])))));
  let n = if Array.length Sys.argv > 1 then int_of_string Sys.argv.(1) else 22 in
  let m = 1000 * n in
  Printf.printf "fib(%d) = %d\n" n (to_int (eval [] (Call ("fib", [ Int n ]))));
  Printf.printf "sumgcd(1, %d) = %d\n" m (to_int (eval [] (Call ("sumgcd", [ Int 1; Int m ]))))
