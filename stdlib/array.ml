(* Array operations. The generic accesses test the tag of the array, so
   that arrays of floats, stored unboxed, are read and written correctly
   by every function here. *)

external length : 'a array -> int = "%array_length"
external get : 'a array -> int -> 'a = "%array_safe_get"
external set : 'a array -> int -> 'a -> unit = "%array_safe_set"
external unsafe_get : 'a array -> int -> 'a = "%array_unsafe_get"
external unsafe_set : 'a array -> int -> 'a -> unit = "%array_unsafe_set"
external make : int -> 'a -> 'a array = "dovo_make_vect"
external create : int -> 'a -> 'a array = "dovo_make_vect"

let init l f =
  if l = 0 then [||]
  else begin
    let res = create l (f 0) in
    for i = 1 to pred l do
      unsafe_set res i (f i)
    done;
    res
  end

let make_matrix sx sy init =
  let res = create sx [||] in
  for x = 0 to pred sx do
    unsafe_set res x (create sy init)
  done;
  res

let create_matrix = make_matrix

(* Copies len elements of a from ofs into r from rofs; the ranges do not
   overlap. *)
let unsafe_copy a ofs r rofs len =
  for i = 0 to len - 1 do
    unsafe_set r (rofs + i) (unsafe_get a (ofs + i))
  done

let append a1 a2 =
  let l1 = length a1 and l2 = length a2 in
  if l1 = 0 && l2 = 0 then [||]
  else begin
    let r = create (l1 + l2) (unsafe_get (if l1 > 0 then a1 else a2) 0) in
    unsafe_copy a1 0 r 0 l1;
    unsafe_copy a2 0 r l1 l2;
    r
  end

let concat_aux init al =
  let rec size accu = function
    | [] -> accu
    | h :: t -> size (accu + length h) t
  in
  let res = create (size 0 al) init in
  let rec fill pos = function
    | [] -> ()
    | h :: t ->
        unsafe_copy h 0 res pos (length h);
        fill (pos + length h) t
  in
  fill 0 al;
  res

let concat al =
  let rec find_init aa =
    match aa with
    | [] -> [||]
    | a :: rem -> if length a > 0 then concat_aux (unsafe_get a 0) aa else find_init rem
  in
  find_init al

let sub a ofs len =
  if ofs < 0 || len < 0 || ofs > length a - len then invalid_arg "Array.sub"
  else if len = 0 then [||]
  else begin
    let r = create len (unsafe_get a ofs) in
    unsafe_copy a (ofs + 1) r 1 (len - 1);
    r
  end

let copy a =
  let l = length a in
  if l = 0 then [||]
  else begin
    let r = create l (unsafe_get a 0) in
    unsafe_copy a 1 r 1 (l - 1);
    r
  end

let fill a ofs len v =
  if ofs < 0 || len < 0 || ofs > length a - len then invalid_arg "Array.fill"
  else
    for i = ofs to ofs + len - 1 do
      unsafe_set a i v
    done

(* When the source lies below the destination the copy runs downwards, so
   that overlapping ranges of one array are copied correctly. The loop runs
   over the source index, the destination lying d further on. *)
let blit a1 ofs1 a2 ofs2 len =
  if len < 0 || ofs1 < 0 || ofs1 > length a1 - len || ofs2 < 0 || ofs2 > length a2 - len
  then invalid_arg "Array.blit"
  else begin
    let d = ofs2 - ofs1 in
    if ofs1 < ofs2 then
      for i = ofs1 + len - 1 downto ofs1 do
        unsafe_set a2 (i + d) (unsafe_get a1 i)
      done
    else
      for i = ofs1 to ofs1 + len - 1 do
        unsafe_set a2 (i + d) (unsafe_get a1 i)
      done
  end

let to_list a =
  let rec tolist i res = if i < 0 then res else tolist (i - 1) (unsafe_get a i :: res) in
  tolist (length a - 1) []

let rec list_length accu = function
  | [] -> accu
  | _ :: t -> list_length (succ accu) t

let of_list = function
  | [] -> [||]
  | hd :: tl as l ->
      let a = create (list_length 0 l) hd in
      let rec fill i = function
        | [] -> a
        | hd :: tl -> unsafe_set a i hd; fill (i + 1) tl
      in
      fill 1 tl

(* Iterators *)

let iter f a =
  for i = 0 to length a - 1 do
    f (unsafe_get a i)
  done

let map f a =
  let l = length a in
  if l = 0 then [||]
  else begin
    let r = create l (f (unsafe_get a 0)) in
    for i = 1 to l - 1 do
      unsafe_set r i (f (unsafe_get a i))
    done;
    r
  end

let iteri f a =
  for i = 0 to length a - 1 do
    f i (unsafe_get a i)
  done

let mapi f a =
  let l = length a in
  if l = 0 then [||]
  else begin
    let r = create l (f 0 (unsafe_get a 0)) in
    for i = 1 to l - 1 do
      unsafe_set r i (f i (unsafe_get a i))
    done;
    r
  end

let fold_left f x a =
  let r = ref x in
  for i = 0 to length a - 1 do
    r := f !r (unsafe_get a i)
  done;
  !r

let fold_right f a x =
  let r = ref x in
  for i = length a - 1 downto 0 do
    r := f (unsafe_get a i) !r
  done;
  !r

(* Sorting *)

(* The exception of a position without a child in the heap. The loops of
   sort below test for that case where it arises and never raise it; it
   stays a value of the module. *)
exception Bottom of int

(* A heap sort over a ternary heap: the children of i are 3i+1, 3i+2 and
   3i+3. Every access tests its bounds. The walks down and up the heap are
   loops, so that a level costs two comparisons and no call of its own;
   they call cmp on the same pairs, and store into the array in the same
   order, as the recursive definition: a comparison that raises leaves the
   array as that one would. *)
let sort cmp a =
  (* The child of i to follow down (the largest of the three), or -1 when
     i has no child below l. *)
  let maxson l i =
    let c = i + i + i + 1 in
    if c + 2 < l then begin
      let x = if cmp (get a c) (get a (c + 1)) < 0 then c + 1 else c in
      if cmp (get a x) (get a (c + 2)) < 0 then c + 2 else x
    end
    else if c + 1 < l && cmp (get a c) (get a (c + 1)) < 0 then c + 1
    else if c < l then c
    else -1
  in
  (* Moves e down from i to its place in the heap of length l. *)
  let trickle l i e =
    let i = ref i and j = ref (maxson l i) in
    while !j >= 0 && cmp (get a !j) e > 0 do
      set a !i (get a !j);
      i := !j;
      j := maxson l !j
    done;
    set a !i e
  in
  (* Moves the hole at i down to a leaf, filling it with the larger child at
     each level, and returns that leaf. This walk makes most of the sort's
     comparisons: it chooses the child as maxson does, in line. *)
  let bubble l i =
    let i = ref i and moving = ref true in
    while !moving do
      let c = !i + !i + !i + 1 in
      let j =
        if c + 2 < l then begin
          let x = if cmp (get a c) (get a (c + 1)) < 0 then c + 1 else c in
          if cmp (get a x) (get a (c + 2)) < 0 then c + 2 else x
        end
        else if c + 1 < l && cmp (get a c) (get a (c + 1)) < 0 then c + 1
        else if c < l then c
        else -1
      in
      if j >= 0 then begin
        set a !i (get a j);
        i := j
      end
      else moving := false
    done;
    !i
  in
  (* Moves e up from the hole at i while its father is smaller. *)
  let trickleup i e =
    let i = ref i and moving = ref true in
    while !moving do
      let father = (!i - 1) / 3 in
      if !i = father then raise (Assert_failure ("array.ml", 208, 4));
      if cmp (get a father) e < 0 then begin
        set a !i (get a father);
        if father > 0 then i := father
        else begin
          set a 0 e;
          moving := false
        end
      end
      else begin
        set a !i e;
        moving := false
      end
    done
  in
  let l = length a in
  for i = (l + 1) / 3 - 1 downto 0 do
    trickle l i (get a i)
  done;
  for i = l - 1 downto 2 do
    let e = get a i in
    set a i (get a 0);
    trickleup (bubble i 0) e
  done;
  if l > 1 then begin
    let e = get a 1 in
    set a 1 (get a 0);
    set a 0 e
  end

(* At or below this length the merge sort sorts by insertion. *)
let cutoff = 5

(* A stable merge sort; the left half is always the first source of a
   merge, and ties go to the first source. *)
let stable_sort cmp a =
  let merge src1ofs src1len src2 src2ofs src2len dst dstofs =
    let src1r = src1ofs + src1len and src2r = src2ofs + src2len in
    let rec loop i1 s1 i2 s2 d =
      if cmp s1 s2 <= 0 then begin
        set dst d s1;
        let i1 = i1 + 1 in
        if i1 < src1r then loop i1 (get a i1) i2 s2 (d + 1)
        else blit src2 i2 dst (d + 1) (src2r - i2)
      end
      else begin
        set dst d s2;
        let i2 = i2 + 1 in
        if i2 < src2r then loop i1 s1 i2 (get src2 i2) (d + 1)
        else blit a i1 dst (d + 1) (src1r - i1)
      end
    in
    loop src1ofs (get a src1ofs) src2ofs (get src2 src2ofs) dstofs
  in
  let isortto srcofs dst dstofs len =
    for i = 0 to len - 1 do
      let e = get a (srcofs + i) in
      let j = ref (dstofs + i - 1) in
      while !j >= dstofs && cmp (get dst !j) e > 0 do
        set dst (!j + 1) (get dst !j);
        decr j
      done;
      set dst (!j + 1) e
    done
  in
  let rec sortto srcofs dst dstofs len =
    if len <= cutoff then isortto srcofs dst dstofs len
    else begin
      let l1 = len / 2 in
      let l2 = len - l1 in
      sortto (srcofs + l1) dst (dstofs + l1) l2;
      sortto srcofs a (srcofs + l2) l1;
      merge (srcofs + l2) l1 dst (dstofs + l1) l2 dst dstofs
    end
  in
  let l = length a in
  if l <= cutoff then isortto 0 a 0 l
  else begin
    let l1 = l / 2 in
    let l2 = l - l1 in
    let t = make l2 (get a 0) in
    sortto l1 t 0 l2;
    sortto 0 a l2 l1;
    merge l2 l1 t 0 l2 a 0
  end

let fast_sort = stable_sort
