(* Builtintypes: the run-time declarations of the predefined types.

   Initialised before every other module, Pervasives included, so it is
   compiled without the initial opening of Pervasives. Each value is named
   after its type; the first place of the block holds the declaration of
   type_declaration itself. *)

type type_declaration
val int : type_declaration
val char : type_declaration
val string : type_declaration
val float : type_declaration
val bool : type_declaration
val unit : type_declaration
val exn : type_declaration
val array : type_declaration
val list : type_declaration
val format6 : type_declaration
val option : type_declaration
val nativeint : type_declaration
val int32 : type_declaration
val int64 : type_declaration
val lazy_t : type_declaration
