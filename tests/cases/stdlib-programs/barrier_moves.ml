(* Values moved between old arrays while the major collector marks: each cell
   leaves its slot through an integer store, the only reference left to it
   being a local, then lands in an array the collector may already have
   scanned. The overwritten value must be kept alive by the store of the
   integer; the sums check that no cell was reclaimed and reused. *)
external major_slice : int -> int = "dovo_gc_major_slice"
external full_major : unit -> unit = "dovo_gc_full_major"

type cell = Empty | Cell of int ref

let n = 3000

let sum a =
  Array.fold_left (fun s c -> match c with Empty -> s | Cell r -> s + !r) 0 a

(* Live data that makes a marking phase last many slices. *)
let ballast = Array.init 100 (fun i -> Array.init 500 (fun j -> ref (i + j)))

(* Cells that survive minor collections, so that blocks freed by a wrong
   sweep are reused and overwritten. *)
let keep = ref []

let () =
  let a = Array.init n (fun i -> Cell (ref i)) in
  let b = Array.make n Empty in
  full_major ();
  let src = ref a and dst = ref b in
  for round = 1 to 20 do
    let s = !src and d = !dst in
    for i = 0 to n - 1 do
      let c = s.(n - 1 - i) in
      s.(n - 1 - i) <- Empty;
      if i land 63 = 0 then ignore (major_slice 0);
      keep := ref (-1) :: (if i land 1023 = 0 then [] else !keep);
      d.(i) <- c
    done;
    src := d;
    dst := s;
    if round mod 5 = 0 then Printf.printf "round %d: %d %d\n" round (sum !src) (sum !dst)
  done;
  (* The same moves through Array.blit, whose loop works on any array. *)
  let c = Array.make n Empty in
  for _round = 1 to 10 do
    Array.blit !src 0 c 0 n;
    Array.fill !src 0 n Empty;
    for _i = 1 to 5 do ignore (major_slice 0); keep := ref (-1) :: !keep done;
    Array.blit c 0 !src 0 n;
    Array.fill c 0 n Empty;
    for _i = 1 to 5 do ignore (major_slice 0); keep := ref (-1) :: !keep done
  done;
  full_major ();
  Printf.printf "after blits: %d %d (ballast %d)\n" (sum !src) (sum c) (Array.length ballast)
