class virtual shape name = object (self)
  method virtual area : int
  method name : string = name
  method describe = self#name ^ " " ^ string_of_int self#area
  initializer print_endline ("made " ^ name)
end

class square s = object
  inherit shape "square"
  method area = s * s
  initializer print_endline "square init"
end

class cube s = object
  inherit square s as super
  method area = 6 * super#area
  method name = "cube"
  initializer print_endline "cube init"
end

let () =
  let l = [ (new square 3 :> shape); (new cube 2 :> shape) ] in
  List.iter (fun o -> print_endline o#describe) l
