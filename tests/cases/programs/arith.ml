open Io
external ( + ) : int -> int -> int = "%addint"
external ( - ) : int -> int -> int = "%subint"
external ( * ) : int -> int -> int = "%mulint"
external ( / ) : int -> int -> int = "%divint"
external ( mod ) : int -> int -> int = "%modint"
external ( ~- ) : int -> int = "%negint"
external ( land ) : int -> int -> int = "%andint"
external ( lsl ) : int -> int -> int = "%lslint"
external ( asr ) : int -> int -> int = "%asrint"
let () =
  print_int_line (7 + 3 * 4);
  print_int_line (17 / 5);
  print_int_line (-17 / 5);
  print_int_line (17 mod 5);
  print_int_line (-17 mod 5);
  print_int_line (0xff land 0x0f);
  print_int_line (1 lsl 29);
  print_int_line ((-8) asr 1);
  print_int_line (1073741823 + 1);
  let zero = 7 - 7 in
  print_int_line (10 / zero)
