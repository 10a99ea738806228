(* UnixLabels: the system interface of Unix with labelled parameters. The
   values are those of Unix; only their types carry labels. *)

(* Errors *)

type error = Unix.error =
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

exception Unix_error of error * string * string

external error_message : error -> string = "unix_error_message"
val handle_unix_error : ('a -> 'b) -> 'a -> 'b

(* Processes and the environment *)

external environment : unit -> string array = "unix_environment"
external getenv : string -> string = "dovo_sys_getenv"
external putenv : string -> string -> unit = "unix_putenv"

type process_status = Unix.process_status =
    WEXITED of int
  | WSIGNALED of int
  | WSTOPPED of int

type wait_flag = Unix.wait_flag =
    WNOHANG
  | WUNTRACED

external execv :
  prog:string -> args:string array -> 'a
  = "unix_execv"
external execve :
  prog:string -> args:string array -> env:string array -> 'a
  = "unix_execve"
external execvp :
  prog:string -> args:string array -> 'a
  = "unix_execvp"
external execvpe :
  prog:string -> args:string array -> env:string array -> 'a
  = "unix_execvpe"
val fork : unit -> int
val wait : unit -> int * process_status
external waitpid :
  mode:wait_flag list -> int -> int * process_status
  = "unix_waitpid"
external system : string -> process_status = "unix_system"
external getpid : unit -> int = "unix_getpid"
val getppid : unit -> int
val nice : int -> int

(* Descriptors and files *)

type file_descr = Unix.file_descr

val stdin : file_descr
val stdout : file_descr
val stderr : file_descr

type open_flag = Unix.open_flag =
    O_RDONLY | O_WRONLY | O_RDWR | O_NONBLOCK | O_APPEND | O_CREAT | O_TRUNC
  | O_EXCL | O_NOCTTY | O_DSYNC | O_SYNC | O_RSYNC

type file_perm = int

external openfile :
  string -> mode:open_flag list -> perm:file_perm -> file_descr
  = "unix_open"
external close : file_descr -> unit = "unix_close"
val read :
  file_descr -> buf:string -> pos:int -> len:int -> int
val write :
  file_descr -> buf:string -> pos:int -> len:int -> int
val single_write :
  file_descr -> buf:string -> pos:int -> len:int -> int

external in_channel_of_descr : file_descr -> in_channel = "unix_inchannel_of_filedescr"
external out_channel_of_descr : file_descr -> out_channel = "unix_outchannel_of_filedescr"
external descr_of_in_channel : in_channel -> file_descr = "unix_filedescr_of_channel"
external descr_of_out_channel : out_channel -> file_descr = "unix_filedescr_of_channel"

type seek_command = Unix.seek_command =
    SEEK_SET
  | SEEK_CUR
  | SEEK_END

external lseek :
  file_descr -> int -> mode:seek_command -> int
  = "unix_lseek"
val truncate :
  string -> len:int -> unit
val ftruncate :
  file_descr -> len:int -> unit

type file_kind = Unix.file_kind = S_REG | S_DIR | S_CHR | S_BLK | S_LNK | S_FIFO | S_SOCK

type stats = Unix.stats = {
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

module LargeFile : sig
  external lseek :
    file_descr -> int64 -> mode:seek_command -> int64
    = "unix_lseek_64"
  val truncate :
    string -> len:int64 -> unit
  val ftruncate :
    file_descr -> len:int64 -> unit
  type stats = Unix.LargeFile.stats = {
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
external rename :
  src:string -> dst:string -> unit
  = "unix_rename"
external link :
  src:string -> dst:string -> unit
  = "unix_link"

type access_permission = Unix.access_permission =
    R_OK
  | W_OK
  | X_OK
  | F_OK

external chmod :
  string -> perm:file_perm -> unit
  = "unix_chmod"
val fchmod :
  file_descr -> perm:file_perm -> unit
val chown :
  string -> uid:int -> gid:int -> unit
val fchown :
  file_descr -> uid:int -> gid:int -> unit
val umask : int -> int
external access :
  string -> perm:access_permission list -> unit
  = "unix_access"

external dup : file_descr -> file_descr = "unix_dup"
external dup2 :
  src:file_descr -> dst:file_descr -> unit
  = "unix_dup2"
external set_nonblock : file_descr -> unit = "unix_set_nonblock"
external clear_nonblock : file_descr -> unit = "unix_clear_nonblock"
external set_close_on_exec : file_descr -> unit = "unix_set_close_on_exec"
external clear_close_on_exec : file_descr -> unit = "unix_clear_close_on_exec"

(* Directories *)

external mkdir :
  string -> perm:file_perm -> unit
  = "unix_mkdir"
external rmdir : string -> unit = "unix_rmdir"
external chdir : string -> unit = "unix_chdir"
external getcwd : unit -> string = "unix_getcwd"
val chroot : string -> unit

type dir_handle = Unix.dir_handle

val opendir : string -> dir_handle
val readdir : dir_handle -> string
val rewinddir : dir_handle -> unit
val closedir : dir_handle -> unit

(* Pipes and child processes *)

external pipe : unit -> file_descr * file_descr = "unix_pipe"
val mkfifo :
  string -> perm:file_perm -> unit

val create_process :
  prog:string -> args:string array -> stdin:file_descr -> stdout:file_descr -> stderr:file_descr -> int
val create_process_env :
  prog:string -> args:string array -> env:string array -> stdin:file_descr -> stdout:file_descr -> stderr:file_descr -> int
val open_process_in : string -> in_channel
val open_process_out : string -> out_channel
val open_process : string -> in_channel * out_channel
val open_process_full : string -> string array -> in_channel * out_channel * in_channel
val close_process_in : in_channel -> process_status
val close_process_out : out_channel -> process_status
val close_process : in_channel * out_channel -> process_status
val close_process_full : in_channel * out_channel * in_channel -> process_status

(* Symbolic links *)

val symlink :
  src:string -> dst:string -> unit
val readlink : string -> string

(* Polling, locking, signals *)

external select :
  read:file_descr list -> write:file_descr list -> except:file_descr list -> timeout:float -> file_descr list * file_descr list * file_descr list
  = "unix_select"

type lock_command = Unix.lock_command =
    F_ULOCK
  | F_LOCK
  | F_TLOCK
  | F_TEST
  | F_RLOCK
  | F_TRLOCK

external lockf :
  file_descr -> mode:lock_command -> len:int -> unit
  = "unix_lockf"

val kill :
  pid:int -> signal:int -> unit

type sigprocmask_command = Unix.sigprocmask_command =
    SIG_SETMASK
  | SIG_BLOCK
  | SIG_UNBLOCK

val sigprocmask :
  mode:sigprocmask_command -> int list -> int list
val sigpending : unit -> int list
val sigsuspend : int list -> unit
val pause : unit -> unit

(* Time *)

type process_times = Unix.process_times = {
  tms_utime : float;
  tms_stime : float;
  tms_cutime : float;
  tms_cstime : float;
}

type tm = Unix.tm = {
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
val alarm : int -> int
external sleep : int -> unit = "unix_sleep"
external times : unit -> process_times = "unix_times"
external utimes :
  string -> access:float -> modif:float -> unit
  = "unix_utimes"

type interval_timer = Unix.interval_timer =
    ITIMER_REAL
  | ITIMER_VIRTUAL
  | ITIMER_PROF

type interval_timer_status = Unix.interval_timer_status = {
  it_interval : float;
  it_value : float;
}

val getitimer : interval_timer -> interval_timer_status
val setitimer :
  interval_timer -> interval_timer_status -> interval_timer_status

(* Users and groups *)

val getuid : unit -> int
val geteuid : unit -> int
val setuid : int -> unit
val getgid : unit -> int
val getegid : unit -> int
val setgid : int -> unit
val getgroups : unit -> int array
external getlogin : unit -> string = "unix_getlogin"

type passwd_entry = Unix.passwd_entry = {
  pw_name : string;
  pw_passwd : string;
  pw_uid : int;
  pw_gid : int;
  pw_gecos : string;
  pw_dir : string;
  pw_shell : string;
}

type group_entry = Unix.group_entry = {
  gr_name : string;
  gr_passwd : string;
  gr_gid : int;
  gr_mem : string array;
}

val getpwnam : string -> passwd_entry
val getgrnam : string -> group_entry
val getpwuid : int -> passwd_entry
val getgrgid : int -> group_entry

(* Internet addresses *)

type inet_addr = Unix.inet_addr

external inet_addr_of_string : string -> inet_addr = "unix_inet_addr_of_string"
external string_of_inet_addr : inet_addr -> string = "unix_string_of_inet_addr"
val inet_addr_any : inet_addr
val inet_addr_loopback : inet_addr
val inet6_addr_any : inet_addr
val inet6_addr_loopback : inet_addr

(* Sockets *)

type socket_domain = Unix.socket_domain =
    PF_UNIX
  | PF_INET
  | PF_INET6

type socket_type = Unix.socket_type =
    SOCK_STREAM
  | SOCK_DGRAM
  | SOCK_RAW
  | SOCK_SEQPACKET

type sockaddr = Unix.sockaddr =
    ADDR_UNIX of string
  | ADDR_INET of inet_addr * int

external socket :
  domain:socket_domain -> kind:socket_type -> protocol:int -> file_descr
  = "unix_socket"
val domain_of_sockaddr : sockaddr -> socket_domain
val socketpair :
  domain:socket_domain -> kind:socket_type -> protocol:int -> file_descr * file_descr
external accept : file_descr -> file_descr * sockaddr = "unix_accept"
external bind :
  file_descr -> addr:sockaddr -> unit
  = "unix_bind"
external connect :
  file_descr -> addr:sockaddr -> unit
  = "unix_connect"
external listen :
  file_descr -> max:int -> unit
  = "unix_listen"

type shutdown_command = Unix.shutdown_command =
    SHUTDOWN_RECEIVE
  | SHUTDOWN_SEND
  | SHUTDOWN_ALL

external shutdown :
  file_descr -> mode:shutdown_command -> unit
  = "unix_shutdown"
external getsockname : file_descr -> sockaddr = "unix_getsockname"
external getpeername : file_descr -> sockaddr = "unix_getpeername"

type msg_flag = Unix.msg_flag =
    MSG_OOB
  | MSG_DONTROUTE
  | MSG_PEEK

val recv :
  file_descr -> buf:string -> pos:int -> len:int -> mode:msg_flag list -> int
val recvfrom :
  file_descr -> buf:string -> pos:int -> len:int -> mode:msg_flag list -> int * sockaddr
val send :
  file_descr -> buf:string -> pos:int -> len:int -> mode:msg_flag list -> int
val sendto :
  file_descr -> buf:string -> pos:int -> len:int -> mode:msg_flag list -> addr:sockaddr -> int

type socket_bool_option = Unix.socket_bool_option =
    SO_DEBUG
  | SO_BROADCAST
  | SO_REUSEADDR
  | SO_KEEPALIVE
  | SO_DONTROUTE
  | SO_OOBINLINE
  | SO_ACCEPTCONN

type socket_int_option = Unix.socket_int_option =
    SO_SNDBUF
  | SO_RCVBUF
  | SO_ERROR
  | SO_TYPE
  | SO_RCVLOWAT
  | SO_SNDLOWAT

type socket_optint_option = Unix.socket_optint_option = SO_LINGER

type socket_float_option = Unix.socket_float_option =
    SO_RCVTIMEO
  | SO_SNDTIMEO

external getsockopt :
  file_descr -> socket_bool_option -> bool
  = "unix_getsockopt"
external setsockopt :
  file_descr -> socket_bool_option -> bool -> unit
  = "unix_setsockopt"

(* High-level connections *)

val open_connection : sockaddr -> in_channel * out_channel
val shutdown_connection : in_channel -> unit
val establish_server :
  (in_channel -> out_channel -> unit) -> addr:sockaddr -> unit

(* The network database *)

type host_entry = Unix.host_entry = {
  h_name : string;
  h_aliases : string array;
  h_addrtype : socket_domain;
  h_addr_list : inet_addr array;
}

type protocol_entry = Unix.protocol_entry = {
  p_name : string;
  p_aliases : string array;
  p_proto : int;
}

type service_entry = Unix.service_entry = {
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
external getservbyname :
  string -> protocol:string -> service_entry
  = "unix_getservbyname"
external getservbyport :
  int -> protocol:string -> service_entry
  = "unix_getservbyport"

type addr_info = Unix.addr_info = {
  ai_family : socket_domain;
  ai_socktype : socket_type;
  ai_protocol : int;
  ai_addr : sockaddr;
  ai_canonname : string;
}

type getaddrinfo_option = Unix.getaddrinfo_option =
    AI_FAMILY of socket_domain
  | AI_SOCKTYPE of socket_type
  | AI_PROTOCOL of int
  | AI_NUMERICHOST
  | AI_CANONNAME
  | AI_PASSIVE

val getaddrinfo : string -> string -> getaddrinfo_option list -> addr_info list

type name_info = Unix.name_info = {
  ni_hostname : string;
  ni_service : string;
}

type getnameinfo_option = Unix.getnameinfo_option =
    NI_NOFQDN
  | NI_NUMERICHOST
  | NI_NAMEREQD
  | NI_NUMERICSERV
  | NI_DGRAM

val getnameinfo : sockaddr -> getnameinfo_option list -> name_info

(* Terminals *)

type terminal_io = Unix.terminal_io = {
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

type setattr_when = Unix.setattr_when =
    TCSANOW
  | TCSADRAIN
  | TCSAFLUSH

type flush_queue = Unix.flush_queue =
    TCIFLUSH
  | TCOFLUSH
  | TCIOFLUSH

type flow_action = Unix.flow_action =
    TCOOFF
  | TCOON
  | TCIOFF
  | TCION

val tcgetattr : file_descr -> terminal_io
val tcsetattr :
  file_descr -> mode:setattr_when -> terminal_io -> unit
val tcsendbreak :
  file_descr -> duration:int -> unit
val tcdrain : file_descr -> unit
val tcflush :
  file_descr -> mode:flush_queue -> unit
val tcflow :
  file_descr -> mode:flow_action -> unit
val setsid : unit -> int
