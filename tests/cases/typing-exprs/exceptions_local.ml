external ( + ) : int -> int -> int = "%addint"
external raise : exn -> 'a = "%raise"
exception Empty
exception Found of int * string
let head = function [] -> raise Empty | x :: _ -> x
let safe_head l = try Some (head l) with Empty -> None
let find l = try raise (Found (1, "x")) with Found (n, s) -> (n, s) | Empty -> (0, "")
let local x =
  let module M = struct
    type t = A of int
    let wrap y = A (y + x)
    let unwrap (A n) = n
  end in
  M.unwrap (M.wrap 1)
let reraise f = try f () with e -> raise e
let local_exn () = let module E = struct exception Local end in try raise E.Local with E.Local -> 1
