(* A visitor over a small expression language, in the style real programs
   use: the base class walks every node (a dozen methods, each one calling
   the others through self) and three subclasses override a few of them. *)
type expr =
  | Int of int
  | Var of string
  | Add of expr * expr
  | Mul of expr * expr
  | Neg of expr
  | Let of string * expr * expr
  | If of expr * expr * expr
  | Call of string * expr list

class walker = object (self)
  val mutable depth = 0
  method depth = depth
  method expr e =
    depth <- depth + 1;
    (match e with
     | Int n -> self#int n
     | Var x -> self#var x
     | Add (a, b) -> self#add a b
     | Mul (a, b) -> self#mul a b
     | Neg a -> self#neg a
     | Let (x, a, b) -> self#let_ x a b
     | If (c, a, b) -> self#if_ c a b
     | Call (f, args) -> self#call f args);
    depth <- depth - 1
  method int (_ : int) = ()
  method var (x : string) = self#name x
  method name (_ : string) = ()
  method add a b = self#binary a b
  method mul a b = self#binary a b
  method binary a b = self#expr a; self#expr b
  method neg a = self#expr a
  method let_ x a b = self#name x; self#expr a; self#expr b
  method if_ c a b = self#expr c; self#expr a; self#expr b
  method call f args = self#name f; self#list args
  method list l = List.iter self#expr l
end

(* Counts the nodes and the names, and the deepest nesting. *)
class counter = object
  inherit walker as super
  val mutable nodes = 0
  val mutable names = 0
  val mutable deepest = 0
  method expr e =
    nodes <- nodes + 1;
    if depth + 1 > deepest then deepest <- depth + 1;
    super#expr e
  method name _ = names <- names + 1
  method report = Printf.sprintf "%d nodes, %d names, depth %d" nodes names deepest
end

(* Prints the expression back, fully parenthesised. *)
class printer = object (self)
  inherit walker
  val buf = Buffer.create 64
  method private out s = Buffer.add_string buf s
  method int n = self#out (string_of_int n)
  method name x = self#out x
  method add a b = self#out "("; self#expr a; self#out " + "; self#expr b; self#out ")"
  method mul a b = self#out "("; self#expr a; self#out " * "; self#expr b; self#out ")"
  method neg a = self#out "-"; self#expr a
  method let_ x a b =
    self#out "let "; self#name x; self#out " = "; self#expr a; self#out " in "; self#expr b
  method if_ c a b =
    self#out "if "; self#expr c; self#out " then "; self#expr a; self#out " else "; self#expr b
  method call f args =
    self#name f; self#out "(";
    (match args with
     | [] -> ()
     | e :: rest -> self#expr e; List.iter (fun e -> self#out ", "; self#expr e) rest);
    self#out ")"
  method contents = Buffer.contents buf
end

(* Evaluates with a stack of values: the walk leaves each result on top. *)
class evaluator = object (self)
  inherit walker
  val mutable stack = []
  val mutable env = []
  method private push v = stack <- v :: stack
  method private pop = match stack with v :: s -> stack <- s; v | [] -> failwith "empty stack"
  method int n = self#push n
  method var x = self#push (List.assoc x env)
  method add a b = self#expr a; self#expr b; let y = self#pop in let x = self#pop in self#push (x + y)
  method mul a b = self#expr a; self#expr b; let y = self#pop in let x = self#pop in self#push (x * y)
  method neg a = self#expr a; self#push (- self#pop)
  method let_ x a b =
    self#expr a;
    let saved = env in
    env <- (x, self#pop) :: env;
    self#expr b;
    env <- saved
  method if_ c a b = self#expr c; if self#pop <> 0 then self#expr a else self#expr b
  method call f args =
    self#list args;
    let vs = List.rev_map (fun _ -> self#pop) args in
    match f, vs with
    | "max", x :: rest -> self#push (List.fold_left max x rest)
    | "sum", l -> self#push (List.fold_left ( + ) 0 l)
    | _ -> failwith ("unknown function " ^ f)
  method result e = self#expr e; self#pop
end

let program =
  Let ("x", Add (Int 3, Mul (Int 4, Int 5)),
       If (Var "x",
           Call ("max", [ Var "x"; Neg (Int 7); Call ("sum", [ Int 1; Int 2; Var "x" ]) ]),
           Int 0))

let () =
  let c = new counter in
  c#expr program;
  print_endline c#report;
  let p = new printer in
  p#expr program;
  print_endline p#contents;
  let e = new evaluator in
  Printf.printf "%d\n" (e#result program);
  Printf.printf "%d\n" (e#result (Neg (Let ("y", Int 2, Mul (Var "y", Var "y")))));
  (* The three as their common type: a walk that only names the nodes. *)
  let all = [ (c :> walker); (p :> walker); (e :> walker) ] in
  List.iter (fun w -> w#expr (Int 1)) all;
  print_endline c#report;
  print_endline p#contents;
  Printf.printf "depth after the walks: %d\n" e#depth
