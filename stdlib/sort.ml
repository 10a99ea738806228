(* Sorting by an order predicate: order a b is true when a may stand
   before b. *)

(* Ties go to the first list, which keeps the sort stable for a
   less-or-equal predicate. *)
let rec merge order l1 l2 =
  match l1 with
  | [] -> l2
  | h1 :: t1 -> (
      match l2 with
      | [] -> l1
      | h2 :: t2 -> if order h1 h2 then h1 :: merge order t1 l2 else h2 :: merge order l1 t2)

(* A merge sort: runs of two, then passes that merge neighbouring runs
   until one is left. *)
let list order l =
  let rec initlist = function
    | [] -> []
    | [e] -> [[e]]
    | e1 :: e2 :: rest -> (if order e1 e2 then [e1; e2] else [e2; e1]) :: initlist rest
  in
  let rec merge2 = function
    | l1 :: l2 :: rest -> merge order l1 l2 :: merge2 rest
    | x -> x
  in
  let rec loop = function
    | [] -> []
    | [l] -> l
    | llist -> loop (merge2 llist)
  in
  loop (initlist l)

let swap arr i j =
  let tmp = Array.unsafe_get arr i in
  Array.unsafe_set arr i (Array.unsafe_get arr j);
  Array.unsafe_set arr j tmp

(* A quicksort with median-of-three pivots that leaves spans of at most six
   elements to a final insertion pass; it recurses on the smaller part
   only. *)
let array order arr =
  let rec qsort lo hi =
    if hi - lo >= 6 then begin
      let mid = (lo + hi) lsr 1 in
      if order arr.(mid) arr.(lo) then swap arr mid lo;
      if order arr.(hi) arr.(mid) then begin
        swap arr mid hi;
        if order arr.(mid) arr.(lo) then swap arr mid lo
      end;
      let pivot = arr.(mid) in
      let i = ref (lo + 1) and j = ref (hi - 1) in
      if not (order pivot arr.(hi)) || not (order arr.(lo) pivot) then
        raise (Invalid_argument "Sort.array");
      while !i < !j do
        while not (order pivot arr.(!i)) do incr i done;
        while not (order arr.(!j) pivot) do decr j done;
        if !i < !j then swap arr !i !j;
        incr i;
        decr j
      done;
      if !j - lo <= hi - !i then begin
        qsort lo !j;
        qsort !i hi
      end
      else begin
        qsort !i hi;
        qsort lo !j
      end
    end
  in
  qsort 0 (Array.length arr - 1);
  for i = 1 to Array.length arr - 1 do
    let val_i = arr.(i) in
    if not (order arr.(i - 1) val_i) then begin
      arr.(i) <- arr.(i - 1);
      let j = ref (i - 1) in
      while !j >= 1 && not (order arr.(!j - 1) val_i) do
        arr.(!j) <- arr.(!j - 1);
        decr j
      done;
      arr.(!j) <- val_i
    end
  done
