(* Unix: the system interface on Win32. Most operations are the C stubs
   themselves; the values written here check bounds, list directories,
   start shell commands on pipes, compose the network look-ups, or raise
   where the system offers nothing. *)

(* Errors *)

type error =
    E2BIG | EACCES | EAGAIN | EBADF | EBUSY | ECHILD | EDEADLK | EDOM
  | EEXIST | EFAULT | EFBIG | EINTR | EINVAL | EIO | EISDIR | EMFILE
  | EMLINK | ENAMETOOLONG | ENFILE | ENODEV | ENOENT | ENOEXEC | ENOLCK
  | ENOMEM | ENOSPC | ENOSYS | ENOTDIR | ENOTEMPTY | ENOTTY | ENXIO | EPERM
  | EPIPE | ERANGE | EROFS | ESPIPE | ESRCH | EXDEV | EWOULDBLOCK
  | EINPROGRESS | EALREADY | ENOTSOCK | EDESTADDRREQ | EMSGSIZE | EPROTOTYPE
  | ENOPROTOOPT | EPROTONOSUPPORT | ESOCKTNOSUPPORT | EOPNOTSUPP
  | EPFNOSUPPORT | EAFNOSUPPORT | EADDRINUSE | EADDRNOTAVAIL | ENETDOWN
  | ENETUNREACH | ENETRESET | ECONNABORTED | ECONNRESET | ENOBUFS | EISCONN
  | ENOTCONN | ESHUTDOWN | ETOOMANYREFS | ETIMEDOUT | ECONNREFUSED
  | EHOSTDOWN | EHOSTUNREACH | ELOOP | EOVERFLOW
  | EUNKNOWNERR of int

external startup : unit -> unit = "unix_startup"
external cleanup : unit -> unit = "unix_cleanup"

let () =
  startup ();
  at_exit cleanup

exception Unix_error of error * string * string

(* The native stubs raise this exception through its registered identity. *)
let () =
  Callback.register_exception "Unix.Unix_error" (Unix_error (E2BIG, "", ""))

external error_message : error -> string = "unix_error_message"

let handle_unix_error f arg =
  try f arg with
  | Unix_error (err, fun_name, arg) ->
      prerr_string Sys.argv.(0);
      prerr_string ": \"";
      prerr_string fun_name;
      prerr_string "\" failed";
      if String.length arg > 0 then begin
        prerr_string " on \"";
        prerr_string arg;
        prerr_string "\""
      end;
      prerr_string ": ";
      prerr_endline (error_message err);
      exit 2

(* Processes and the environment *)

external environment : unit -> string array = "unix_environment"
external getenv : string -> string = "dovo_sys_getenv"
external putenv : string -> string -> unit = "unix_putenv"

type process_status =
    WEXITED of int
  | WSIGNALED of int
  | WSTOPPED of int

type wait_flag =
    WNOHANG
  | WUNTRACED

external execv : string -> string array -> 'a = "unix_execv"
external execve : string -> string array -> string array -> 'a = "unix_execve"
external execvp : string -> string array -> 'a = "unix_execvp"
external execvpe : string -> string array -> string array -> 'a = "unix_execvpe"

(* The operations that this system does not offer raise before looking at
   their arguments. *)
let not_implemented name = invalid_arg ("Unix." ^ name ^ " not implemented")

let fork () = not_implemented "fork"

let wait () = not_implemented "wait"
external waitpid : wait_flag list -> int -> int * process_status = "unix_waitpid"
external system : string -> process_status = "unix_system"
external getpid : unit -> int = "unix_getpid"
let getppid () = not_implemented "getppid"
let nice _ = not_implemented "nice"

(* Descriptors and files *)

type file_descr

external descr_of_fd : int -> file_descr = "unix_descr_of_fd"

let stdin = descr_of_fd 0

let stdout = descr_of_fd 1
let stderr = descr_of_fd 2

type open_flag =
    O_RDONLY | O_WRONLY | O_RDWR | O_NONBLOCK | O_APPEND | O_CREAT | O_TRUNC
  | O_EXCL | O_NOCTTY | O_DSYNC | O_SYNC | O_RSYNC

type file_perm = int

external openfile : string -> open_flag list -> file_perm -> file_descr = "unix_open"
external close : file_descr -> unit = "unix_close"

external unix_read : file_descr -> string -> int -> int -> int = "unix_read"
external unix_write : file_descr -> string -> int -> int -> int = "unix_write"
external unix_single_write : file_descr -> string -> int -> int -> int
  = "unix_single_write"

(* Whether [ofs] and [len] name a part of [buf]. *)
let valid_range buf ofs len =
  ofs >= 0 && len >= 0 && ofs <= String.length buf - len

let read fd buf ofs len =
  if not (valid_range buf ofs len) then invalid_arg "Unix.read";
  unix_read fd buf ofs len

let write fd buf ofs len =
  if not (valid_range buf ofs len) then invalid_arg "Unix.write";
  unix_write fd buf ofs len

let single_write fd buf ofs len =
  if not (valid_range buf ofs len) then invalid_arg "Unix.single_write";
  unix_single_write fd buf ofs len

external in_channel_of_descr : file_descr -> in_channel = "unix_inchannel_of_filedescr"
external out_channel_of_descr : file_descr -> out_channel = "unix_outchannel_of_filedescr"
external descr_of_in_channel : in_channel -> file_descr = "unix_filedescr_of_channel"
external descr_of_out_channel : out_channel -> file_descr = "unix_filedescr_of_channel"

type seek_command =
    SEEK_SET
  | SEEK_CUR
  | SEEK_END

external lseek : file_descr -> int -> seek_command -> int = "unix_lseek"
let truncate _ _ = not_implemented "truncate"
let ftruncate _ _ = not_implemented "ftruncate"

type file_kind = S_REG | S_DIR | S_CHR | S_BLK | S_LNK | S_FIFO | S_SOCK

type stats = {
  st_dev : int;
  st_ino : int;
  st_kind : file_kind;
  st_perm : file_perm;
  st_nlink : int;
  st_uid : int;
  st_gid : int;
  st_rdev : int;
  st_size : int;
  st_atime : float;
  st_mtime : float;
  st_ctime : float;
}

external stat : string -> stats = "unix_stat"
external lstat : string -> stats = "unix_lstat"
external fstat : file_descr -> stats = "unix_fstat"
external isatty : file_descr -> bool = "unix_isatty"

module LargeFile = struct
  external lseek : file_descr -> int64 -> seek_command -> int64 = "unix_lseek_64"
  let truncate _ _ = not_implemented "LargeFile.truncate"
  let ftruncate _ _ = not_implemented "LargeFile.ftruncate"
  type stats = {
    st_dev : int;
    st_ino : int;
    st_kind : file_kind;
    st_perm : file_perm;
    st_nlink : int;
    st_uid : int;
    st_gid : int;
    st_rdev : int;
    st_size : int64;
    st_atime : float;
    st_mtime : float;
    st_ctime : float;
  }
  external stat : string -> stats = "unix_stat_64"
  external lstat : string -> stats = "unix_lstat_64"
  external fstat : file_descr -> stats = "unix_fstat_64"
end

external unlink : string -> unit = "unix_unlink"
external rename : string -> string -> unit = "unix_rename"
external link : string -> string -> unit = "unix_link"

type access_permission =
    R_OK
  | W_OK
  | X_OK
  | F_OK

external chmod : string -> file_perm -> unit = "unix_chmod"
let fchmod _ _ = not_implemented "fchmod"
let chown _ _ _ = not_implemented "chown"
let fchown _ _ _ = not_implemented "fchown"
let umask _ = not_implemented "umask"
external access : string -> access_permission list -> unit = "unix_access"

external dup : file_descr -> file_descr = "unix_dup"
external dup2 : file_descr -> file_descr -> unit = "unix_dup2"
external set_nonblock : file_descr -> unit = "unix_set_nonblock"
external clear_nonblock : file_descr -> unit = "unix_clear_nonblock"
external set_close_on_exec : file_descr -> unit = "unix_set_close_on_exec"
external clear_close_on_exec : file_descr -> unit = "unix_clear_close_on_exec"

(* Directories *)

external mkdir : string -> file_perm -> unit = "unix_mkdir"
external rmdir : string -> unit = "unix_rmdir"
external chdir : string -> unit = "unix_chdir"
external getcwd : unit -> string = "unix_getcwd"
let chroot _ = not_implemented "chroot"

type dir_entry =
    Dir_empty
  | Dir_read of string
  | Dir_toread

type dir_handle = {
  dirname : string;
  mutable handle : int;
  mutable entry_read : dir_entry;
}

(* A directory listing: the search handle and the name that the search
   found ahead of [readdir]. *)
external findfirst : string -> string * int = "unix_findfirst"
external findnext : int -> string = "unix_findnext"
external findclose : int -> unit = "unix_findclose"

let opendir dirname =
  try
    let (first, handle) = findfirst (Filename.concat dirname "*.*") in
    { dirname = dirname; handle = handle; entry_read = Dir_read first }
  with End_of_file -> { dirname = dirname; handle = 0; entry_read = Dir_empty }

let readdir d =
  match d.entry_read with
  | Dir_empty -> raise End_of_file
  | Dir_read name -> d.entry_read <- Dir_toread; name
  | Dir_toread -> findnext d.handle

(* The handle is forgotten once closed: a second [closedir] does nothing
   and [readdir] reports the end, instead of using a dead handle. *)
let closedir d =
  match d.entry_read with
  | Dir_empty -> ()
  | Dir_read _ | Dir_toread ->
      findclose d.handle;
      d.handle <- 0;
      d.entry_read <- Dir_empty

let rewinddir d =
  closedir d;
  try
    let (first, handle) = findfirst (d.dirname ^ "\\*.*") in
    d.handle <- handle;
    d.entry_read <- Dir_read first
  with End_of_file ->
    d.handle <- 0;
    d.entry_read <- Dir_empty

(* Pipes and child processes *)

external pipe : unit -> file_descr * file_descr = "unix_pipe"
let mkfifo _ _ = not_implemented "mkfifo"

external create_process_native :
  string -> string array -> string array option ->
  file_descr -> file_descr -> file_descr -> int
  = "unix_create_process_native_bytecode" "unix_create_process_native"

let create_process prog args fd_in fd_out fd_err =
  create_process_native prog args None fd_in fd_out fd_err

let create_process_env prog args env fd_in fd_out fd_err =
  create_process_native prog args (Some env) fd_in fd_out fd_err

(* Shell commands: the channels of each running command, with its process
   handle, until the command is closed. *)
type popen_process =
    Process of in_channel * out_channel
  | Process_in of in_channel
  | Process_out of out_channel
  | Process_full of in_channel * out_channel * in_channel

let open_process_table = Hashtbl.create 7

external create_command_process :
  string -> string array option -> file_descr -> file_descr -> file_descr ->
  int = "unix_create_command_process"

(* Starts [cmd] under the command interpreter; when it cannot start, the
   descriptors in [on_failure] (the parent's ends of the pipes and the
   child's) are closed before the failure propagates. *)
let open_proc cmd env proc fd_in fd_out fd_err on_failure =
  let pid =
    try create_command_process cmd env fd_in fd_out fd_err
    with e ->
      List.iter (fun fd -> try close fd with Unix_error _ -> ()) on_failure;
      raise e in
  Hashtbl.add open_process_table proc pid

let open_process_in cmd =
  let (in_read, in_write) = pipe () in
  set_close_on_exec in_read;
  let inchan = in_channel_of_descr in_read in
  open_proc cmd None (Process_in inchan) stdin in_write stderr
    [in_read; in_write];
  close in_write;
  inchan

let open_process_out cmd =
  let (out_read, out_write) = pipe () in
  set_close_on_exec out_write;
  let outchan = out_channel_of_descr out_write in
  open_proc cmd None (Process_out outchan) out_read stdout stderr
    [out_read; out_write];
  close out_read;
  outchan

let open_process cmd =
  let (in_read, in_write) = pipe () in
  let (out_read, out_write) = pipe () in
  set_close_on_exec in_read;
  set_close_on_exec out_write;
  let inchan = in_channel_of_descr in_read in
  let outchan = out_channel_of_descr out_write in
  open_proc cmd None (Process (inchan, outchan)) out_read in_write stderr
    [in_read; in_write; out_read; out_write];
  close out_read;
  close in_write;
  (inchan, outchan)

let open_process_full cmd env =
  let (in_read, in_write) = pipe () in
  let (out_read, out_write) = pipe () in
  let (err_read, err_write) = pipe () in
  set_close_on_exec in_read;
  set_close_on_exec out_write;
  set_close_on_exec err_read;
  let inchan = in_channel_of_descr in_read in
  let outchan = out_channel_of_descr out_write in
  let errchan = in_channel_of_descr err_read in
  open_proc cmd (Some env) (Process_full (inchan, outchan, errchan))
    out_read in_write err_write
    [in_read; in_write; out_read; out_write; err_read; err_write];
  close out_read;
  close in_write;
  close err_write;
  (inchan, outchan, errchan)

(* The process handle of a command started above, removed from the table;
   EBADF for channels that no running command owns. *)
let take_process_handle fun_name proc =
  try
    let pid = Hashtbl.find open_process_table proc in
    Hashtbl.remove open_process_table proc;
    pid
  with Not_found -> raise (Unix_error (EBADF, fun_name, ""))

let close_process_in inchan =
  let pid = take_process_handle "close_process_in" (Process_in inchan) in
  close_in inchan;
  snd (waitpid [] pid)

let close_process_out outchan =
  let pid = take_process_handle "close_process_out" (Process_out outchan) in
  close_out outchan;
  snd (waitpid [] pid)

let close_process (inchan, outchan) =
  let pid = take_process_handle "close_process" (Process (inchan, outchan)) in
  close_in inchan;
  close_out outchan;
  snd (waitpid [] pid)

let close_process_full (inchan, outchan, errchan) =
  let pid =
    take_process_handle "close_process_full"
      (Process_full (inchan, outchan, errchan)) in
  close_in inchan;
  close_out outchan;
  close_in errchan;
  snd (waitpid [] pid)

(* Symbolic links *)

let symlink _ _ = not_implemented "symlink"
let readlink _ = not_implemented "readlink"

(* Polling, locking, signals *)

external select :
  file_descr list -> file_descr list -> file_descr list -> float ->
  file_descr list * file_descr list * file_descr list = "unix_select"

type lock_command =
    F_ULOCK
  | F_LOCK
  | F_TLOCK
  | F_TEST
  | F_RLOCK
  | F_TRLOCK

external lockf : file_descr -> lock_command -> int -> unit = "unix_lockf"

let kill _ _ = not_implemented "kill"

type sigprocmask_command =
    SIG_SETMASK
  | SIG_BLOCK
  | SIG_UNBLOCK

let sigprocmask _ _ = not_implemented "sigprocmask"
let sigpending () = not_implemented "sigpending"
let sigsuspend _ = not_implemented "sigsuspend"
let pause () = not_implemented "pause"

(* Time *)

type process_times = {
  tms_utime : float;
  tms_stime : float;
  tms_cutime : float;
  tms_cstime : float;
}

type tm = {
  tm_sec : int;
  tm_min : int;
  tm_hour : int;
  tm_mday : int;
  tm_mon : int;
  tm_year : int;
  tm_wday : int;
  tm_yday : int;
  tm_isdst : bool;
}

external time : unit -> float = "unix_time"
external gettimeofday : unit -> float = "unix_gettimeofday"
external gmtime : float -> tm = "unix_gmtime"
external localtime : float -> tm = "unix_localtime"
external mktime : tm -> float * tm = "unix_mktime"
let alarm _ = not_implemented "alarm"
external sleep : int -> unit = "unix_sleep"
external times : unit -> process_times = "unix_times"
external utimes : string -> float -> float -> unit = "unix_utimes"

type interval_timer =
    ITIMER_REAL
  | ITIMER_VIRTUAL
  | ITIMER_PROF

type interval_timer_status = {
  it_interval : float;
  it_value : float;
}

let getitimer _ = not_implemented "getitimer"
let setitimer _ _ = not_implemented "setitimer"

(* Users and groups *)

let getuid () = 1
let geteuid () = 1
let setuid _ = not_implemented "setuid"
let getgid () = 1
let getegid () = 1
let setgid _ = not_implemented "setgid"
let getgroups () = [|1|]
external getlogin : unit -> string = "unix_getlogin"

type passwd_entry = {
  pw_name : string;
  pw_passwd : string;
  pw_uid : int;
  pw_gid : int;
  pw_gecos : string;
  pw_dir : string;
  pw_shell : string;
}

type group_entry = {
  gr_name : string;
  gr_passwd : string;
  gr_gid : int;
  gr_mem : string array;
}

let getpwnam _ = raise Not_found
let getgrnam _ = raise Not_found
let getpwuid _ = raise Not_found
let getgrgid _ = raise Not_found

(* Internet addresses *)

type inet_addr = string

external inet_addr_of_string : string -> inet_addr = "unix_inet_addr_of_string"
external string_of_inet_addr : inet_addr -> string = "unix_string_of_inet_addr"
let inet_addr_any = inet_addr_of_string "0.0.0.0"
let inet_addr_loopback = inet_addr_of_string "127.0.0.1"

let inet6_addr_any =
  try inet_addr_of_string "::" with Failure _ -> inet_addr_any

let inet6_addr_loopback =
  try inet_addr_of_string "::1" with Failure _ -> inet_addr_loopback

(* Sockets *)

type socket_domain =
    PF_UNIX
  | PF_INET
  | PF_INET6

type socket_type =
    SOCK_STREAM
  | SOCK_DGRAM
  | SOCK_RAW
  | SOCK_SEQPACKET

type sockaddr =
    ADDR_UNIX of string
  | ADDR_INET of inet_addr * int

external socket : socket_domain -> socket_type -> int -> file_descr = "unix_socket"

let domain_of_sockaddr = function
  | ADDR_UNIX _ -> PF_UNIX
  | ADDR_INET (a, _) -> if String.length a = 16 then PF_INET6 else PF_INET

let socketpair _ _ _ = not_implemented "socketpair"
external accept : file_descr -> file_descr * sockaddr = "unix_accept"
external bind : file_descr -> sockaddr -> unit = "unix_bind"
external connect : file_descr -> sockaddr -> unit = "unix_connect"
external listen : file_descr -> int -> unit = "unix_listen"

type shutdown_command =
    SHUTDOWN_RECEIVE
  | SHUTDOWN_SEND
  | SHUTDOWN_ALL

external shutdown : file_descr -> shutdown_command -> unit = "unix_shutdown"
external getsockname : file_descr -> sockaddr = "unix_getsockname"
external getpeername : file_descr -> sockaddr = "unix_getpeername"

type msg_flag =
    MSG_OOB
  | MSG_DONTROUTE
  | MSG_PEEK

external unix_recv : file_descr -> string -> int -> int -> msg_flag list -> int
  = "unix_recv"
external unix_recvfrom :
  file_descr -> string -> int -> int -> msg_flag list -> int * sockaddr
  = "unix_recvfrom"
external unix_send : file_descr -> string -> int -> int -> msg_flag list -> int
  = "unix_send"
external unix_sendto :
  file_descr -> string -> int -> int -> msg_flag list -> sockaddr -> int
  = "unix_sendto" "unix_sendto_native"

let recv fd buf ofs len flags =
  if not (valid_range buf ofs len) then invalid_arg "Unix.recv";
  unix_recv fd buf ofs len flags

let recvfrom fd buf ofs len flags =
  if not (valid_range buf ofs len) then invalid_arg "Unix.recvfrom";
  unix_recvfrom fd buf ofs len flags

let send fd buf ofs len flags =
  if not (valid_range buf ofs len) then invalid_arg "Unix.send";
  unix_send fd buf ofs len flags

let sendto fd buf ofs len flags addr =
  if not (valid_range buf ofs len) then invalid_arg "Unix.sendto";
  unix_sendto fd buf ofs len flags addr

type socket_bool_option =
    SO_DEBUG
  | SO_BROADCAST
  | SO_REUSEADDR
  | SO_KEEPALIVE
  | SO_DONTROUTE
  | SO_OOBINLINE
  | SO_ACCEPTCONN

type socket_int_option =
    SO_SNDBUF
  | SO_RCVBUF
  | SO_ERROR
  | SO_TYPE
  | SO_RCVLOWAT
  | SO_SNDLOWAT

type socket_optint_option = SO_LINGER

type socket_float_option =
    SO_RCVTIMEO
  | SO_SNDTIMEO

external getsockopt : file_descr -> socket_bool_option -> bool = "unix_getsockopt"
external setsockopt : file_descr -> socket_bool_option -> bool -> unit = "unix_setsockopt"

(* High-level connections *)

(* The socket is closed again when the connection cannot be made. *)
let open_connection sockaddr =
  let domain =
    match sockaddr with ADDR_UNIX _ -> PF_UNIX | ADDR_INET _ -> PF_INET in
  let sock = socket domain SOCK_STREAM 0 in
  (try connect sock sockaddr
   with e -> (try close sock with Unix_error _ -> ()); raise e);
  let outchan = out_channel_of_descr sock in
  let inchan = in_channel_of_descr sock in
  (inchan, outchan)

let shutdown_connection inchan =
  shutdown (descr_of_in_channel inchan) SHUTDOWN_SEND

let establish_server _ _ = not_implemented "establish_server"

(* The network database *)

type host_entry = {
  h_name : string;
  h_aliases : string array;
  h_addrtype : socket_domain;
  h_addr_list : inet_addr array;
}

type protocol_entry = {
  p_name : string;
  p_aliases : string array;
  p_proto : int;
}

type service_entry = {
  s_name : string;
  s_aliases : string array;
  s_port : int;
  s_proto : string;
}

external gethostname : unit -> string = "unix_gethostname"
external gethostbyname : string -> host_entry = "unix_gethostbyname"
external gethostbyaddr : inet_addr -> host_entry = "unix_gethostbyaddr"
external getprotobyname : string -> protocol_entry = "unix_getprotobyname"
external getprotobynumber : int -> protocol_entry = "unix_getprotobynumber"
external getservbyname : string -> string -> service_entry = "unix_getservbyname"
external getservbyport : int -> string -> service_entry = "unix_getservbyport"

type addr_info = {
  ai_family : socket_domain;
  ai_socktype : socket_type;
  ai_protocol : int;
  ai_addr : sockaddr;
  ai_canonname : string;
}

type getaddrinfo_option =
    AI_FAMILY of socket_domain
  | AI_SOCKTYPE of socket_type
  | AI_PROTOCOL of int
  | AI_NUMERICHOST
  | AI_CANONNAME
  | AI_PASSIVE

(* Built from the simple look-ups: IPv4 only. *)
let getaddrinfo node service opts =
  let socktype = ref None and protocol = ref 0 and passive = ref false in
  List.iter
    (function
      | AI_SOCKTYPE t -> socktype := Some t
      | AI_PROTOCOL p -> protocol := p
      | AI_PASSIVE -> passive := true
      | AI_FAMILY _ | AI_NUMERICHOST | AI_CANONNAME -> ())
    opts;
  let ports_of ty kind =
    if service = "" then [(ty, 0)] else
    try [(ty, int_of_string service)]
    with Failure _ ->
      try [(ty, (getservbyname service kind).s_port)]
      with Not_found -> [] in
  let ports =
    match !socktype with
    | None -> ports_of SOCK_STREAM "tcp" @ ports_of SOCK_DGRAM "udp"
    | Some SOCK_STREAM -> ports_of SOCK_STREAM "tcp"
    | Some SOCK_DGRAM -> ports_of SOCK_DGRAM "udp"
    | Some ty -> if service = "" then [(ty, 0)] else [] in
  let addresses =
    if node = "" then
      if !passive then [(inet_addr_any, "0.0.0.0")]
      else [(inet_addr_loopback, "127.0.0.1")]
    else
      try [(inet_addr_of_string node, node)]
      with Failure _ ->
        try
          let he = gethostbyname node in
          List.map (fun a -> (a, he.h_name)) (Array.to_list he.h_addr_list)
        with Not_found -> [] in
  List.flatten
    (List.map
       (fun (ty, port) ->
          List.map
            (fun (addr, name) ->
               { ai_family = PF_INET; ai_socktype = ty;
                 ai_protocol = !protocol; ai_addr = ADDR_INET (addr, port);
                 ai_canonname = name })
            addresses)
       ports)

type name_info = {
  ni_hostname : string;
  ni_service : string;
}

type getnameinfo_option =
    NI_NOFQDN
  | NI_NUMERICHOST
  | NI_NAMEREQD
  | NI_NUMERICSERV
  | NI_DGRAM

let getnameinfo addr opts =
  match addr with
  | ADDR_UNIX path -> { ni_hostname = ""; ni_service = path }
  | ADDR_INET (a, p) ->
      let hostname =
        try
          if List.mem NI_NUMERICHOST opts then raise Not_found;
          (gethostbyaddr a).h_name
        with Not_found ->
          if List.mem NI_NAMEREQD opts then raise Not_found;
          string_of_inet_addr a in
      let service =
        try
          if List.mem NI_NUMERICSERV opts then raise Not_found;
          let kind = if List.mem NI_DGRAM opts then "udp" else "tcp" in
          (getservbyport p kind).s_name
        with Not_found -> string_of_int p in
      { ni_hostname = hostname; ni_service = service }

(* Terminals *)

type terminal_io = {
  mutable c_ignbrk : bool;
  mutable c_brkint : bool;
  mutable c_ignpar : bool;
  mutable c_parmrk : bool;
  mutable c_inpck : bool;
  mutable c_istrip : bool;
  mutable c_inlcr : bool;
  mutable c_igncr : bool;
  mutable c_icrnl : bool;
  mutable c_ixon : bool;
  mutable c_ixoff : bool;
  mutable c_opost : bool;
  mutable c_obaud : int;
  mutable c_ibaud : int;
  mutable c_csize : int;
  mutable c_cstopb : int;
  mutable c_cread : bool;
  mutable c_parenb : bool;
  mutable c_parodd : bool;
  mutable c_hupcl : bool;
  mutable c_clocal : bool;
  mutable c_isig : bool;
  mutable c_icanon : bool;
  mutable c_noflsh : bool;
  mutable c_echo : bool;
  mutable c_echoe : bool;
  mutable c_echok : bool;
  mutable c_echonl : bool;
  mutable c_vintr : char;
  mutable c_vquit : char;
  mutable c_verase : char;
  mutable c_vkill : char;
  mutable c_veof : char;
  mutable c_veol : char;
  mutable c_vmin : int;
  mutable c_vtime : int;
  mutable c_vstart : char;
  mutable c_vstop : char;
}

type setattr_when =
    TCSANOW
  | TCSADRAIN
  | TCSAFLUSH

type flush_queue =
    TCIFLUSH
  | TCOFLUSH
  | TCIOFLUSH

type flow_action =
    TCOOFF
  | TCOON
  | TCIOFF
  | TCION

let tcgetattr _ = not_implemented "tcgetattr"
let tcsetattr _ _ _ = not_implemented "tcsetattr"
let tcsendbreak _ _ = not_implemented "tcsendbreak"
let tcdrain _ = not_implemented "tcdrain"
let tcflush _ _ = not_implemented "tcflush"
let tcflow _ _ = not_implemented "tcflow"
let setsid () = not_implemented "setsid"
