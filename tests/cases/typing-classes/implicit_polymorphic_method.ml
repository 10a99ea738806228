(* A public method type of a class type with a variable that is not a
   parameter is polymorphic in it; a private one is not. *)
class type c = object method m : 'a end
class type ['b] d = object method k : 'b -> 'a method private p : 'b end
