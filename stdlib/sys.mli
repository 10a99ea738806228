(* System interface. *)

val argv : string array
val executable_name : string
external file_exists : string -> bool = "dovo_sys_file_exists"
external is_directory : string -> bool = "dovo_sys_is_directory"
external remove : string -> unit = "dovo_sys_remove"
external rename : string -> string -> unit = "dovo_sys_rename"
external getenv : string -> string = "dovo_sys_getenv"
external command : string -> int = "dovo_sys_system_command"
external time : unit -> float = "dovo_sys_time"
external chdir : string -> unit = "dovo_sys_chdir"
external getcwd : unit -> string = "dovo_sys_getcwd"
external readdir : string -> string array = "dovo_sys_read_directory"
val interactive : bool ref
val os_type : string
val word_size : int
val max_string_length : int
val max_array_length : int

(* Signal handling *)

type signal_behavior =
    Signal_default
  | Signal_ignore
  | Signal_handle of (int -> unit)

external signal : int -> signal_behavior -> signal_behavior
  = "dovo_install_signal_handler"
val set_signal : int -> signal_behavior -> unit

val sigabrt : int
val sigalrm : int
val sigfpe : int
val sighup : int
val sigill : int
val sigint : int
val sigkill : int
val sigpipe : int
val sigquit : int
val sigsegv : int
val sigterm : int
val sigusr1 : int
val sigusr2 : int
val sigchld : int
val sigcont : int
val sigstop : int
val sigtstp : int
val sigttin : int
val sigttou : int
val sigvtalrm : int
val sigprof : int

exception Break
val catch_break : bool -> unit

val version : string

(* The same text as version, under the name the tools use. *)
val version_string : string
