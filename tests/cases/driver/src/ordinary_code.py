# Writes a source of N blocks of ordinary code, 24 lines each (the typing
# benchmarks' mix: functions, matches, records, variants, labels, loops,
# polymorphic variants, local modules), after a first item that names a
# value defined nowhere, so that typing stops there and the case bounds the
# memory of reading and parsing a source of many lines.
import sys

n = int(sys.argv[1])
out = sys.stdout
out.write("let first = unbound\n")
out.write("type r = { a : int; b : string; c : int list } and 'a v = A | B of int * 'a | C of r\n")
for i in range(n):
    k = str(i)
    out.write(f"""let rec len{k} l = match l with [] -> 0 | _ :: t -> 1 + len{k} t
let f{k} ?(opt = 1) ~lab x = match x with
  | [] -> opt + lab
  | (a, b) :: rest -> if a < b then a + len{k} rest else b
let g{k} = f{k} ~lab:2 [(1, 2)]
let r{k} = {{ a = 1; b = "s"; c = [1; 2] }}
let h{k} r = {{ r with a = r.a + 1 }}
let v{k} x = match x with A -> 0 | B (n, _) -> n | C r -> r.a
let p{k} = fun x y -> (x, y, [x], Some y, `Tag (x, "x"))
let q{k} x = try if x = 0 then raise Not_found else x with Not_found -> 0
let s{k} () = for i = 1 to 10 do ignore (i + 1) done; while false do () done
let t{k} = let x = 1 and y = 2 in let z = x + y in (z, z)
let u{k} = fun (a, b) -> match a with Some x -> x + b | None -> b
let rec ev{k} n = if n = 0 then true else od{k} (n - 1)
and od{k} n = if n = 0 then false else ev{k} (n - 1)
let x{k} = [| 1; 2; 3 |]
let y{k} = lazy (g{k} + 1)
let z{k} = h{k} r{k}
let m{k} = function `A -> 1 | `B x -> x | _ -> 0
let n{k} = m{k} (`B 3) + (v{k} (B (1, "")))
module M{k} = struct
  type t = {{ name : string; mutable count : int }}
  let make ~name = {{ name = name; count = 0 }} let bump t = t.count <- t.count + 1; t.count
end
""")
