type 'a tree = Leaf | Node of 'a tree * 'a * 'a tree
let rec size t = match t with Leaf -> 0 | Node (l, _, r) -> size l + 1 + size r
let singleton x = Node (Leaf, x, Leaf)
let is_leaf = function Leaf -> true | Node _ -> false
let root t = match t with Node (_, v, _) -> Some v | Leaf -> None
