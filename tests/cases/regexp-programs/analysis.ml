(* A literal's analysis as the program sees it, its pattern text for the
   matcher (named callouts become numbers), and the library's lexer and
   analysis run on texts at run time, errors included. *)

let pairs l = String.concat "; " (List.map (fun (n, k) -> Printf.sprintf "%s, %d" n k) l)
let ints l = String.concat "; " (List.map string_of_int l)

let show_typ t =
  Printf.sprintf "%d groups, named [%s], callouts [%s], named callouts [%s]" t.Regexp.num_of_groups
    (pairs t.Regexp.named_groups) (ints t.Regexp.callouts) (pairs t.Regexp.named_callouts)

let literal r =
  let t = r.Regexp.typ in
  Printf.printf "%s\n  %s\n  pattern %s\n" r.Regexp.string (show_typ t)
    (Regexp.pattern_of_tokens t (Regexp.tokens_of_string r.Regexp.string))

let () =
  literal [/(?C1)(?Cname)/];
  literal [/(?Ca)(?Cb)(?C2)x/];
  literal [/(?P<n>a+?)|[^0-9]/];
  literal [/a{2,3}?b{4}c{5,}\Q.*\E(?#note)(?i-s:x)(?=y)(?<!z)(?>w)/];
  literal [/(?P<w>x)(?P=w)(?R)(?P1)(?P>w)/];
  literal [/[a-z\d][a-\d][[:^alpha:]\Q]\E]/]

let run s =
  Printf.printf "%S: " s;
  try
    let tokens = Regexp.tokens_of_string s in
    let t = Regexp.typ_of_tokens tokens in
    Printf.printf "%d tokens, %s, pattern %S\n" (List.length tokens) (show_typ t)
      (Regexp.pattern_of_tokens t tokens)
  with
  | Regexp.Error (a, b, m) -> Printf.printf "Error (%d, %d, %S)\n" a b m
  | Failure m -> Printf.printf "Failure %S\n" m
  | Regexp.Double_defined_group n -> Printf.printf "Double_defined_group %S\n" n
  | Regexp.Too_many_callouts -> print_endline "Too_many_callouts"

let () =
  List.iter run
    ["a*b"; "a)"; "*a"; "(?:a)*"; "a**"; "x(a"; "[ab"; "[[:foo:]]"; "ab\\"; "[a-\\Qz\\E]";
     "a{99999999999}"; "(?P<x>a)(?P<x>b)"; "a{,3}"; "[]"; "(?)(?:)"];
  let callouts n = String.concat "" (Array.to_list (Array.init n (fun i -> Printf.sprintf "(?Cc%d)" i))) in
  run (callouts 255)
