(* A program typed against the library: Pervasives is opened, the other
   modules are found on the load path. *)
let lengths = List.map String.length
let total = List.fold_left ( + ) 0
let greet = Printf.printf "%s has %d items (%.2f%%)\n"
let show = Printf.sprintf "%-5s|%5d|%c|%S|%C|%b|%x|%ld|%Ld|%nd"
let with_printer = Printf.printf "%a and %t\n"
let stars = Printf.sprintf "%*d:%-*s"
let k = Printf.ksprintf (fun s -> String.length s) "%d-%d"
let to_buffer b = Printf.bprintf b "%s=%i@"
let ignored = Printf.ifprintf stderr "%d %s"
let cat = (string_of_int 3 ^ "x") :: ["y" ^ string_of_float 1.5]
let concat_format = "%d" ^^ " and %s"

module IntTbl = Hashtbl.Make (struct
  type t = int
  let equal = ( = )
  let hash = Hashtbl.hash
end)
let table : string IntTbl.t = IntTbl.create 16

module Strings = Set.Make (String)
let names = Strings.elements (Strings.add "b" (Strings.singleton "a"))
module Env = Map.Make (String)
let env = Env.add "x" 1 Env.empty

let pp_pair ppf (a, b) = Format.fprintf ppf "@[<hov 2>(%d,@ %s)@]" a b
let pp_list ppf l = List.iter (Format.fprintf ppf "%a@ " pp_pair) l
let dump l = Format.printf "@[<v>%a@]@." pp_list l
let text = Format.sprintf "@[%s@;<1 2>%i@]"
let to_err = Format.eprintf "%s@."
let after ppf = Format.kfprintf (fun _ -> 0) ppf "%d@?"
let from_buffer = Format.formatter_of_buffer (Buffer.create 16)
let flushed () = Format.flush_str_formatter ()

let type_name (d : Rtype.type_declaration) = d.Rtype.type_name
let arrow l a r = { Rtype.desc = Rtype.Tarrow (l, a, r) }
let print_shallow = XGprint.print { Rtype.desc = Rtype.Tvar } ~depth:3
let label = DovointernalOO.public_method_label
let push_raw s x = s.Stack.c <- x :: s.Stack.c
let shout = String.map Char.uppercase
let count = List.length_aux 0
let pattern_text = Regexp.pattern_of_tokens (Regexp.typ_of_tokens [])
let matched typ groups = new Regexp.result typ groups
let named (m : Regexp.result) = m#_named_group
let first (l : _ Regexp.t) = l.Regexp.result#_group 1
let groups_of (m : #Regexp.result) = m#_groups
let is_class = function Regexp.CharClass (_, [Regexp.ClassPOSIX _]) -> true | _ -> false
let retag (x : int Regexp.t) = (x :> string Regexp.t)
(* what a regular-expression literal with two groups, the second named y,
   stands for *)
let literal _typ _groups = object (_self)
  inherit Regexp.result _typ _groups
  method _1 = _self#_unsafe_group 1
  method _2 = _self#_unsafe_group 2
  method y = _self#_unsafe_group 2
end
