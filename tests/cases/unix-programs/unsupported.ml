(* Operations the system does not offer raise at once; the user and group
   queries give fixed answers. *)
let refuses name f =
  try f (); Printf.printf "%s: returned\n" name
  with Invalid_argument s -> Printf.printf "%s\n" s

let () =
  let fd = Unix.stdin in
  refuses "fork" (fun () -> ignore (Unix.fork ()));
  refuses "wait" (fun () -> ignore (Unix.wait ()));
  refuses "getppid" (fun () -> ignore (Unix.getppid ()));
  refuses "nice" (fun () -> ignore (Unix.nice 1));
  refuses "truncate" (fun () -> Unix.truncate "x" 0);
  refuses "ftruncate" (fun () -> Unix.ftruncate fd 0);
  refuses "LargeFile.truncate" (fun () -> Unix.LargeFile.truncate "x" 0L);
  refuses "LargeFile.ftruncate" (fun () -> Unix.LargeFile.ftruncate fd 0L);
  refuses "fchmod" (fun () -> Unix.fchmod fd 0);
  refuses "chown" (fun () -> Unix.chown "x" 0 0);
  refuses "fchown" (fun () -> Unix.fchown fd 0 0);
  refuses "umask" (fun () -> ignore (Unix.umask 0));
  refuses "chroot" (fun () -> Unix.chroot "x");
  refuses "mkfifo" (fun () -> Unix.mkfifo "x" 0);
  refuses "readlink" (fun () -> ignore (Unix.readlink "x"));
  refuses "symlink" (fun () -> Unix.symlink "x" "y");
  refuses "kill" (fun () -> Unix.kill 1 1);
  refuses "sigprocmask" (fun () -> ignore (Unix.sigprocmask Unix.SIG_BLOCK []));
  refuses "sigpending" (fun () -> ignore (Unix.sigpending ()));
  refuses "sigsuspend" (fun () -> Unix.sigsuspend []);
  refuses "pause" (fun () -> Unix.pause ());
  refuses "alarm" (fun () -> ignore (Unix.alarm 1));
  refuses "getitimer" (fun () -> ignore (Unix.getitimer Unix.ITIMER_REAL));
  refuses "setitimer" (fun () ->
    ignore (Unix.setitimer Unix.ITIMER_REAL
              { Unix.it_interval = 0.0; Unix.it_value = 0.0 }));
  refuses "setuid" (fun () -> Unix.setuid 1);
  refuses "setgid" (fun () -> Unix.setgid 1);
  refuses "socketpair" (fun () ->
    ignore (Unix.socketpair Unix.PF_INET Unix.SOCK_STREAM 0));
  refuses "establish_server" (fun () ->
    Unix.establish_server (fun _ _ -> ())
      (Unix.ADDR_INET (Unix.inet_addr_loopback, 1)));
  refuses "tcgetattr" (fun () -> ignore (Unix.tcgetattr fd));
  refuses "tcsetattr" (fun () ->
    Unix.tcsetattr fd Unix.TCSANOW (Obj.magic 0));
  refuses "tcsendbreak" (fun () -> Unix.tcsendbreak fd 0);
  refuses "tcdrain" (fun () -> Unix.tcdrain fd);
  refuses "tcflush" (fun () -> Unix.tcflush fd Unix.TCIFLUSH);
  refuses "tcflow" (fun () -> Unix.tcflow fd Unix.TCOON);
  refuses "setsid" (fun () -> ignore (Unix.setsid ()))

let () =
  Printf.printf "uid %d euid %d gid %d egid %d groups %d\n"
    (Unix.getuid ()) (Unix.geteuid ()) (Unix.getgid ()) (Unix.getegid ())
    (Array.length (Unix.getgroups ()));
  List.iter
    (fun (name, f) ->
       try f (); Printf.printf "%s: found\n" name
       with Not_found -> Printf.printf "%s: Not_found\n" name)
    [ "getpwnam", (fun () -> ignore (Unix.getpwnam "root"));
      "getgrnam", (fun () -> ignore (Unix.getgrnam "root"));
      "getpwuid", (fun () -> ignore (Unix.getpwuid 1));
      "getgrgid", (fun () -> ignore (Unix.getgrgid 1)) ]
