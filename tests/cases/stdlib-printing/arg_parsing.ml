let log = Buffer.create 64
let note s = Buffer.add_string log s; Buffer.add_char log ' '
let flag = ref true
let n = ref 0
let name = ref ""

let specs = [
  "-v", Arg.Clear flag, " quiet";
  "-n", Arg.Set_int n, "NUM a number";
  "-s", Arg.Set_string name, "NAME a name";
  "-t", Arg.Tuple [Arg.Int (fun i -> note ("int " ^ string_of_int i));
                   Arg.String (fun s -> note ("str " ^ s))], "I S a pair";
  "-k", Arg.Symbol (["fast"; "slow"], fun s -> note ("kind " ^ s)), " the kind";
  "-b", Arg.Bool (fun b -> note ("bool " ^ string_of_bool b)), "B a boolean";
  "-f", Arg.Float (fun f -> note ("float " ^ string_of_float f)), "F a float";
  "-", Arg.Unit (fun () -> note "dash"), " a dash";
  "--", Arg.Rest (fun s -> note ("rest " ^ s)), " the rest";
]

let first_line s = try String.sub s 0 (String.index s '\n') with Not_found -> s

(* Parses argv from the counter's value; prints the actions taken, or the
   message (whole when full, else its first line). *)
let run ?(start = 0) ?(full = false) ?(anon = fun s -> note ("anon " ^ s)) argv =
  Buffer.clear log;
  flag := true; n := 0; name := "";
  let current = ref start in
  (try
     Arg.parse_argv ~current argv specs anon "usage: prog [options]";
     Printf.printf "ok: %sv=%b n=%d s=%s" (Buffer.contents log) !flag !n !name
   with
   | Arg.Bad m -> print_string ("Bad: " ^ if full then m else first_line m)
   | Arg.Help m -> print_string ("Help: " ^ if full then m else first_line m));
  Printf.printf " (current %d)\n" !current

let () =
  run [| "prog"; "-v"; "a"; "-n"; "12"; "-s"; "x"; ""; "-" |];
  run [| "prog"; "-t"; "3"; "x"; "-k"; "fast"; "-b"; "false"; "-f"; "2.5";
         "--"; "-v"; "y" |];
  run ~full:true [| "prog"; "-x" |];
  run [| "prog"; "-n"; "abc" |];
  run [| "prog"; "-b"; "yes" |];
  run [| "prog"; "-f"; "x" |];
  run [| "prog"; "-t"; "3" |];
  run [| "prog"; "-k"; "medium" |];
  run [| "prog"; "-n" |];
  run ~full:true [| "prog"; "-help" |];
  run [| "prog"; "--help" |];
  run ~start:2 [| "a"; "b"; "prog2"; "-x" |];
  run ~start:5 [| "prog" |];
  run ~anon:(fun _ -> raise (Arg.Bad "no anonymous arguments")) [| "prog"; "z" |];
  let aligned =
    Arg.align
      ["-o", Arg.String ignore, "FILE the output";
       "-k", Arg.Symbol (["a"; "b"], ignore), " a kind"] in
  List.iter (fun (key, _, doc) -> Printf.printf "align %s [%s]\n" key doc) aligned;
  Arg.usage ["-o", Arg.String ignore, "FILE the output"] "use"
