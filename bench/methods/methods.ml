(* Method calls in a loop: one call site sends "step" to the objects of an
   array in turn. The four classes have different sets of methods, so that
   "step" sits at a different place in each method table. "cached": the
   objects are all of the largest class, so the call site's cache always
   holds the method; "uncached": they are of the four classes in turn, so
   every call misses the cache and searches the table.
   Usage: methods (cached|uncached) N; prints the sum of the results. *)
class virtual stepper = object
  method virtual step : int -> int
end

class a k = object
  inherit stepper
  method step x = x + k
end

class b k = object
  inherit a k
  method alpha = 1 method beta = 2 method gamma = 3
end

class c k = object
  inherit b k
  method delta = 4 method epsilon = 5 method zeta = 6 method eta = 7
end

class d k = object
  inherit c k
  method theta = 8 method iota = 9 method kappa = 10 method lambda = 11 method mu = 12
end

let () =
  let n = int_of_string Sys.argv.(2) in
  let objs : stepper array =
    match Sys.argv.(1) with
    | "cached" -> [| (new d 1 :> stepper); (new d 2 :> stepper); (new d 3 :> stepper); (new d 4 :> stepper) |]
    | _ -> [| (new a 1 :> stepper); (new b 2 :> stepper); (new c 3 :> stepper); (new d 4 :> stepper) |]
  in
  let acc = ref 0 in
  for i = 0 to n - 1 do
    acc := objs.(i land 3)#step !acc
  done;
  print_int !acc;
  print_newline ()
