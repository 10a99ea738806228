(* Weak: weak arrays, and weak hash sets over a hashed type.

   A weak array does not keep the values in its slots alive: the collector
   empties a slot when nothing else refers to its value. *)

type 'a t

external create : int -> 'a t = "dovo_weak_create"

(* The block's first word is the runtime's link. *)
let length x = Obj.size (Obj.repr x) - 1

external set : 'a t -> int -> 'a option -> unit = "dovo_weak_set"
external get : 'a t -> int -> 'a option = "dovo_weak_get"
external get_copy : 'a t -> int -> 'a option = "dovo_weak_get_copy"
external check : 'a t -> int -> bool = "dovo_weak_check"

let create n = create n
let set ar i x = set ar i x
let get ar i = get ar i
let get_copy ar i = get_copy ar i
let check ar i = check ar i

let fill ar ofs len x =
  if ofs < 0 || len < 0 || ofs + len > length ar then invalid_arg "Weak.fill"
  else
    for i = ofs to ofs + len - 1 do
      set ar i x
    done

let blit ar1 of1 ar2 of2 len =
  if of1 < 0 || of1 + len > length ar1 || of2 < 0 || of2 + len > length ar2
  then invalid_arg "Weak.blit"
  else if of2 > of1 then
    for i = len - 1 downto 0 do
      set ar2 (of2 + i) (get ar1 (of1 + i))
    done
  else
    for i = 0 to len - 1 do
      set ar2 (of2 + i) (get ar1 (of1 + i))
    done

module type S =
  sig
    type data
    type t
    val create : int -> t
    val clear : t -> unit
    val merge : t -> data -> data
    val add : t -> data -> unit
    val remove : t -> data -> unit
    val find : t -> data -> data
    val find_all : t -> data -> data list
    val mem : t -> data -> bool
    val iter : (data -> unit) -> t -> unit
    val fold : (data -> 'a -> 'a) -> t -> 'a -> 'a
    val count : t -> int
    val stats : t -> int * int * int * int * int * int
  end

module Make (H : Hashtbl.HashedType) = struct
  type 'a weak_t = 'a t

  let weak_create = create

  (* The bucket of every new or cleared set. *)
  let emptybucket = weak_create 0

  type data = H.t

  (* Buckets grow by 3 slots when full; totsize is their total growth
     since the last clear, compared against limit times the bucket count
     to decide when to add buckets. *)
  type t = {
    mutable table : data weak_t array;
    mutable totsize : int;
    mutable limit : int;
  }

  let get_index t d = (H.hash d land 0x3FFFFFFF) mod Array.length t.table

  let create sz =
    let sz = if sz < 7 then 7 else sz in
    let sz = if sz > Sys.max_array_length then Sys.max_array_length else sz in
    { table = Array.make sz emptybucket; totsize = 0; limit = 3 }

  let clear t =
    for i = 0 to Array.length t.table - 1 do
      t.table.(i) <- emptybucket
    done;
    t.totsize <- 0;
    t.limit <- 3

  let fold f t init =
    let rec fold_bucket i b accu =
      if i >= length b then accu
      else
        match get b i with
        | Some v -> fold_bucket (i + 1) b (f v accu)
        | None -> fold_bucket (i + 1) b accu in
    Array.fold_right (fold_bucket 0) t.table init

  let iter f t =
    let rec iter_bucket i b =
      if i < length b then begin
        (match get b i with Some v -> f v | None -> ());
        iter_bucket (i + 1) b
      end in
    Array.iter (iter_bucket 0) t.table

  let count t =
    let rec count_bucket i b accu =
      if i >= length b then accu
      else count_bucket (i + 1) b (accu + if check b i then 1 else 0) in
    Array.fold_right (count_bucket 0) t.table 0

  let next_sz n =
    let n' = 3 * n / 2 + 3 in
    if n' < Sys.max_array_length - 1 then n' else Sys.max_array_length - 1

  let rec resize t =
    let oldlen = Array.length t.table in
    let newlen = next_sz oldlen in
    if newlen > oldlen then begin
      let newt = create newlen in
      (* Room enough that the new set cannot resize while being filled. *)
      newt.limit <- t.limit + 100;
      fold (fun d () -> add newt d) t ();
      t.table <- newt.table
    end

  and add_aux t d index =
    let bucket = t.table.(index) in
    let sz = length bucket in
    let rec loop i =
      if i >= sz then begin
        let newsz =
          if sz + 3 < Sys.max_array_length - 1 then sz + 3
          else Sys.max_array_length - 1 in
        if newsz <= sz then failwith "Weak.Make : hash bucket cannot grow more";
        let newbucket = weak_create newsz in
        blit bucket 0 newbucket 0 sz;
        set newbucket i (Some d);
        t.table.(index) <- newbucket;
        t.totsize <- t.totsize + (newsz - sz);
        if t.totsize > t.limit * Array.length t.table then resize t
      end
      else if check bucket i then loop (i + 1)
      else set bucket i (Some d) in
    loop 0

  and add t d = add_aux t d (get_index t d)

  (* Searches compare shallow copies, so that probing keeps nothing alive;
     a match is read again, since the collector may have emptied it. *)
  let find_or t d ifnotfound =
    let index = get_index t d in
    let bucket = t.table.(index) in
    let sz = length bucket in
    let rec loop i =
      if i >= sz then ifnotfound index
      else
        match get_copy bucket i with
        | Some v when H.equal v d ->
            begin match get bucket i with
            | Some v -> v
            | None -> loop (i + 1)
            end
        | _ -> loop (i + 1) in
    loop 0

  let merge t d = find_or t d (fun index -> add_aux t d index; d)

  let find t d = find_or t d (fun _ -> raise Not_found)

  let find_shadow t d iffound ifnotfound =
    let index = get_index t d in
    let bucket = t.table.(index) in
    let sz = length bucket in
    let rec loop i =
      if i >= sz then ifnotfound
      else
        match get_copy bucket i with
        | Some v when H.equal v d -> iffound bucket i
        | _ -> loop (i + 1) in
    loop 0

  let remove t d = find_shadow t d (fun w i -> set w i None) ()

  let mem t d = find_shadow t d (fun _ _ -> true) false

  let find_all t d =
    let index = get_index t d in
    let bucket = t.table.(index) in
    let sz = length bucket in
    let rec loop i accu =
      if i >= sz then accu
      else
        match get_copy bucket i with
        | Some v when H.equal v d ->
            begin match get bucket i with
            | Some v -> loop (i + 1) (v :: accu)
            | None -> loop (i + 1) accu
            end
        | _ -> loop (i + 1) accu in
    loop 0 []

  let stats t =
    let len = Array.length t.table in
    let lens = Array.map length t.table in
    Array.sort compare lens;
    let totlen = Array.fold_left ( + ) 0 lens in
    len, count t, totlen, lens.(0), lens.(len / 2), lens.(len - 1)
end
