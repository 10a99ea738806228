(* Arg.parse over the process's command line; the case's command gives the
   arguments. Errors go to the standard error with exit code 2, a help
   request to the standard output with exit code 0. *)
let verbose = ref false
let level = ref 0
let files = ref []

let specs = Arg.align [
  "-v", Arg.Set verbose, " verbose output";
  "-level", Arg.Set_int level, "N the level";
  "-mode", Arg.Symbol (["fast"; "slow"], fun m -> print_endline ("mode " ^ m)), " the mode";
]

let () =
  Arg.parse specs (fun f -> files := f :: !files) "usage: prog [options] files";
  Printf.printf "verbose=%b level=%d files=%s current=%d\n" !verbose !level
    (String.concat "," (List.rev !files)) !Arg.current
