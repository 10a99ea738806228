type t = private [ `A ]
