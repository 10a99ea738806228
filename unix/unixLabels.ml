(* UnixLabels: the values of Unix, under an interface whose parameters
   carry labels (compiled with -nolabels, so that the two types agree). *)

include Unix
