(* System interface. *)

external get_config : unit -> string * int = "dovo_sys_get_config"
external get_argv : unit -> string * string array = "dovo_sys_get_argv"

let (executable_name, argv) = get_argv ()

let (os_type, word_size) = get_config ()

let max_array_length = (1 lsl (word_size - 10)) - 1

let max_string_length = word_size / 8 * max_array_length - 1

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

let interactive = ref false

(* Signal handling *)

type signal_behavior =
    Signal_default
  | Signal_ignore
  | Signal_handle of (int -> unit)

external signal : int -> signal_behavior -> signal_behavior
  = "dovo_install_signal_handler"

let set_signal sig_num sig_beh = ignore (signal sig_num sig_beh)

(* The library's signal numbers; the runtime maps them to the host's. *)
let sigabrt = -1
let sigalrm = -2
let sigfpe = -3
let sighup = -4
let sigill = -5
let sigint = -6
let sigkill = -7
let sigpipe = -8
let sigquit = -9
let sigsegv = -10
let sigterm = -11
let sigusr1 = -12
let sigusr2 = -13
let sigchld = -14
let sigcont = -15
let sigstop = -16
let sigtstp = -17
let sigttin = -18
let sigttou = -19
let sigvtalrm = -20
let sigprof = -21

exception Break

let catch_break on =
  if on then set_signal sigint (Signal_handle (fun _ -> raise Break))
  else set_signal sigint Signal_default

let version = "3.10.1"

let version_string = version
