let scale ~factor x = factor * x
let six = scale ~factor:2 3
let opt ?(default = 0) v = match v with None -> default | Some n -> n
let seven = opt ~default:7 None
