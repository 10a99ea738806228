(* First-in first-out queues: a ring of cells addressed through the last
   one, whose next cell is the first. *)

exception Empty

type 'a cell = {
  content : 'a;
  mutable next : 'a cell;
}

(* While the queue is empty, tail holds a placeholder that is never read. *)
type 'a t = {
  mutable length : int;
  mutable tail : 'a cell;
}

let create () = { length = 0; tail = Obj.magic None }

let clear q =
  q.length <- 0;
  q.tail <- Obj.magic None

let add x q =
  q.length <- q.length + 1;
  if q.length = 1 then begin
    let rec cell = { content = x; next = cell } in
    q.tail <- cell
  end
  else begin
    let tail = q.tail in
    let head = tail.next in
    let cell = { content = x; next = head } in
    tail.next <- cell;
    q.tail <- cell
  end

let push = add

let peek q = if q.length = 0 then raise Empty else q.tail.next.content

let top = peek

let take q =
  if q.length = 0 then raise Empty;
  q.length <- q.length - 1;
  let tail = q.tail in
  let head = tail.next in
  if head == tail then q.tail <- Obj.magic None else tail.next <- head.next;
  head.content

let pop = take

let copy q =
  if q.length = 0 then create ()
  else begin
    let tail = q.tail in
    let rec tail' = { content = tail.content; next = tail' } in
    (* prev is the last copy made; the first copy becomes tail'.next. *)
    let rec loop prev cell =
      if cell != tail then begin
        let res = { content = cell.content; next = tail' } in
        prev.next <- res;
        loop res cell.next
      end
    in
    loop tail' tail.next;
    { length = q.length; tail = tail' }
  end

let is_empty q = q.length = 0

let length q = q.length

let iter f q =
  if q.length > 0 then begin
    let tail = q.tail in
    let rec iter cell =
      f cell.content;
      if cell != tail then iter cell.next
    in
    iter tail.next
  end

let fold f accu q =
  if q.length = 0 then accu
  else begin
    let tail = q.tail in
    let rec fold accu cell =
      let accu = f accu cell.content in
      if cell == tail then accu else fold accu cell.next
    in
    fold accu tail.next
  end

(* Splices the ring of q1 behind the ring of q2 in constant time. *)
let transfer q1 q2 =
  let length1 = q1.length in
  if length1 > 0 then begin
    let tail1 = q1.tail in
    clear q1;
    if q2.length > 0 then begin
      let tail2 = q2.tail in
      let head1 = tail1.next in
      let head2 = tail2.next in
      tail1.next <- head2;
      tail2.next <- head1
    end;
    q2.length <- q2.length + length1;
    q2.tail <- tail1
  end
