let f =
  function
  | Some v ->
      v
  | None -> 0
