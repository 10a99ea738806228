let f = function `Bbjigeig -> 0 | `Abztdzhr -> 1
