(* The composite network look-ups and the address constants. *)
let show_info ai =
  match ai.Unix.ai_addr with
  | Unix.ADDR_INET (a, port) ->
      Printf.printf "  %s %s:%d %s\n"
        (match ai.Unix.ai_socktype with
         | Unix.SOCK_STREAM -> "stream" | Unix.SOCK_DGRAM -> "dgram"
         | _ -> "other")
        (Unix.string_of_inet_addr a) port ai.Unix.ai_canonname
  | Unix.ADDR_UNIX p -> Printf.printf "  unix %s\n" p

let lookup label node service opts =
  print_endline label;
  List.iter show_info (Unix.getaddrinfo node service opts)

let () =
  lookup "empty node, 80" "" "80" [];
  lookup "passive" "" "80" [Unix.AI_PASSIVE];
  lookup "hexadecimal service" "" "0x50" [Unix.AI_SOCKTYPE Unix.SOCK_STREAM];
  lookup "numeric node" "10.0.0.1" "" [Unix.AI_SOCKTYPE Unix.SOCK_DGRAM];
  lookup "unknown service" "127.0.0.1" "no-such-service" [];
  let ni =
    Unix.getnameinfo (Unix.ADDR_INET (Unix.inet_addr_loopback, 80))
      [Unix.NI_NUMERICHOST; Unix.NI_NUMERICSERV] in
  Printf.printf "nameinfo %s %s\n" ni.Unix.ni_hostname ni.Unix.ni_service;
  let ni = Unix.getnameinfo (Unix.ADDR_UNIX "/tmp/s") [] in
  Printf.printf "nameinfo unix %S %S\n" ni.Unix.ni_hostname ni.Unix.ni_service;
  (try ignore (Unix.inet_addr_of_string "255.255.255.255")
   with Failure s -> print_endline ("Failure " ^ s));
  Printf.printf "inet6 any %s, loopback %s\n"
    (Unix.string_of_inet_addr Unix.inet6_addr_any)
    (Unix.string_of_inet_addr Unix.inet6_addr_loopback);
  Printf.printf "domain %b\n"
    (Unix.domain_of_sockaddr (Unix.ADDR_INET (Unix.inet_addr_any, 0))
     = Unix.PF_INET)
