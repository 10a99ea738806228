(* DovointernalMod: the run-time support of recursive module definitions,
   called by the code that the compilers generate for "module rec".

   The modules of a group whose signature allows it are first created as
   placeholders by init_mod, so that every module of the group can refer to
   them; once a module's real value is computed, update_mod makes its
   placeholder behave as that value.

   A shape describes what placeholder to build; it follows the module
   block, one component per field, in field order:
   - a value that is not an external primitive takes a field: Function for a
     value of an arrow type, Lazy for a value of type lazy_t (a module with
     a value of any other type has no shape and is not given a placeholder);
   - an external primitive takes no field, hence no component;
   - a type item takes a field (its run-time declaration): Type;
   - a submodule takes a field: Module with the shape of its own block;
   - a class takes a field: Class;
   - a module type and a class type take no field, hence no component;
   - an exception takes a field, but a module that declares one has no
     shape.
   In memory (the compiler emits shapes as structured constants): Function,
   Lazy, Class and Type are the integers 0, 1, 2 and 3; Module components is
   a block of tag 0 whose one field is the block of tag 0 of the components.

   Placeholders before their update: a Function placeholder is a function
   that calls the real one once it is known; a Lazy placeholder a lazy value
   that forces the real one; a Class placeholder the dummy class of
   DovointernalOO; a Type placeholder a seven-field declaration block that
   the update fills with the real declaration's fields (so declarations that
   referred to it early see the final one); a Module placeholder a block of
   the placeholders of its components. Calling a function, forcing a lazy
   value or instantiating a class of a module before its update raises
   Undefined_recursive_module with the location of the module expression
   (file name, line, column). *)

type shape =
    Function
  | Lazy
  | Class
  | Type
  | Module of shape array

val init_mod : string * int * int -> shape -> Obj.t
val update_mod : shape -> Obj.t -> Obj.t -> unit
