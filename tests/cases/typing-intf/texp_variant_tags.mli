type t = [ `Bbjigeig | `Abztdzhr ]
