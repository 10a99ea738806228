(* Random: pseudo-random numbers, on a default generator and on explicit
   states.

   An additive lagged-Fibonacci generator over 55 words of 30 bits; seeds
   are stirred in through a chain of MD5 digests. *)

external random_seed : unit -> int = "dovo_sys_random_seed"

module State = struct
  type t = { st : int array; mutable idx : int }

  let new_state () = { st = Array.make 55 0; idx = 0 }

  let assign st1 st2 =
    Array.blit st2.st 0 st1.st 0 55;
    st1.idx <- st2.idx

  let full_init s seed =
    let combine accu x = Digest.string (accu ^ string_of_int x) in
    let extract d =
      (Char.code d.[0] + (Char.code d.[1] lsl 8) + (Char.code d.[2] lsl 16))
      lxor (Char.code d.[3] lsl 22) in
    let l = Array.length seed in
    for i = 0 to 54 do
      s.st.(i) <- i
    done;
    let accu = ref "x" in
    for i = 0 to 54 + (if 55 > l then 55 else l) do
      let j = i mod 55 in
      let k = i mod l in
      accu := combine !accu seed.(k);
      s.st.(j) <- s.st.(j) lxor extract !accu
    done;
    s.idx <- 0

  let make seed =
    let result = new_state () in
    full_init result seed;
    result

  let make_self_init () = make [| random_seed () |]

  let copy s =
    let result = new_state () in
    assign result s;
    result

  (* The next 30 bits. *)
  let bits s =
    s.idx <- (s.idx + 1) mod 55;
    let newval = (s.st.(s.idx) + s.st.((s.idx + 24) mod 55)) land 0x3FFFFFFF in
    s.st.(s.idx) <- newval;
    newval

  (* Draws falling in the incomplete last run of multiples of n are
     rejected, so that every result is equally likely. *)
  let rec intaux s n =
    let r = bits s in
    let v = r mod n in
    if r - v > 0x3FFFFFFF - n + 1 then intaux s n else v

  let int s bound =
    if bound > 0x3FFFFFFF || bound <= 0 then invalid_arg "Random.int"
    else intaux s bound

  let rec int32aux s n =
    let b1 = Int32.of_int (bits s) in
    let b2 = Int32.shift_left (Int32.of_int (bits s land 1)) 30 in
    let r = Int32.logor b1 b2 in
    let v = Int32.rem r n in
    if Int32.sub r v > Int32.add (Int32.sub Int32.max_int n) Int32.one
    then int32aux s n
    else v

  let int32 s bound =
    if bound <= Int32.zero then invalid_arg "Random.int32"
    else int32aux s bound

  let rec int64aux s n =
    let b1 = Int64.of_int (bits s) in
    let b2 = Int64.shift_left (Int64.of_int (bits s)) 30 in
    let b3 = Int64.shift_left (Int64.of_int (bits s land 7)) 60 in
    let r = Int64.logor b1 (Int64.logor b2 b3) in
    let v = Int64.rem r n in
    if Int64.sub r v > Int64.add (Int64.sub Int64.max_int n) Int64.one
    then int64aux s n
    else v

  let int64 s bound =
    if bound <= Int64.zero then invalid_arg "Random.int64"
    else int64aux s bound

  let nativeint =
    if Nativeint.size = 32 then
      fun s bound -> Nativeint.of_int32 (int32 s (Nativeint.to_int32 bound))
    else
      fun s bound -> Int64.to_nativeint (int64 s (Int64.of_nativeint bound))

  (* 90 random bits in [0, 1], scaled by the bound. *)
  let rawfloat s =
    let scale = 1073741824.0 in
    let r0 = Pervasives.float (bits s) in
    let r1 = Pervasives.float (bits s) in
    let r2 = Pervasives.float (bits s) in
    ((r0 /. scale +. r1) /. scale +. r2) /. scale

  let float s bound = rawfloat s *. bound

  let bool s = bits s land 1 = 0
end

(* The default generator, the same sequence on every run until seeded. *)
let default = {
  State.st = [|
    0x1E62522B; 0x17CD4634; 0x05F4FAD0; 0x06B14ACE; 0x2478A3C4;
    0x1EC86C47; 0x255467D6; 0x141D91C7; 0x2C9DF177; 0x3036C193;
    0x27372BF1; 0x17089109; 0x02864B18; 0x3A46B97C; 0x1291DA48;
    0x00D37463; 0x125AC5A1; 0x05961F2F; 0x3E0ED359; 0x1A81C132;
    0x3E06766E; 0x0DED8C86; 0x279B6222; 0x3FE1B59F; 0x0B3F78E1;
    0x190D1B86; 0x39CF3DC3; 0x1E9A8194; 0x1064C44C; 0x36C43F7D;
    0x23AE534F; 0x07FDF359; 0x311D0B7E; 0x24E84E7E; 0x04E198E4;
    0x33F722CB; 0x17BEDE28; 0x1C51B964; 0x1F00E92A; 0x1359933D;
    0x024CD0B7; 0x19EFFF1C; 0x0A03FDAA; 0x22EBC72E; 0x13922E32;
    0x11798EDC; 0x2804A04C; 0x326F3CBD; 0x10ED4719; 0x1DF93CD6;
    0x2AD59D4F; 0x37EFD768; 0x39627F36; 0x066F18C3; 0x0B7F967A;
  |];
  State.idx = 0;
}

let bits () = State.bits default
let int bound = State.int default bound
let int32 bound = State.int32 default bound
let nativeint bound = State.nativeint default bound
let int64 bound = State.int64 default bound
let float scale = State.float default scale
let bool () = State.bool default

let full_init seed = State.full_init default seed
let init seed = State.full_init default [| seed |]
let self_init () = init (random_seed ())

let get_state () = State.copy default
let set_state s = State.assign default s
