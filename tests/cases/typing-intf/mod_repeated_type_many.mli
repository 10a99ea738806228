(* Enough names of each kind to grow the name tables a few times; a
 repeated name is still found among them, and the empty table of a
 nested signature starts again. *)
type t0 = int
module M0 : sig type t0 type t1 end
module type S0 = sig end
type t1 = int
module M1 : sig type t0 type t1 end
module type S1 = sig end
type t2 = int
module M2 : sig type t0 type t1 end
module type S2 = sig end
type t3 = int
module M3 : sig type t0 type t1 end
module type S3 = sig end
type t4 = int
module M4 : sig type t0 type t1 end
module type S4 = sig end
type t5 = int
module M5 : sig type t0 type t1 end
module type S5 = sig end
type t6 = int
module M6 : sig type t0 type t1 end
module type S6 = sig end
type t7 = int
module M7 : sig type t0 type t1 end
module type S7 = sig end
type t8 = int
module M8 : sig type t0 type t1 end
module type S8 = sig end
type t9 = int
module M9 : sig type t0 type t1 end
module type S9 = sig end
type t10 = int
module M10 : sig type t0 type t1 end
module type S10 = sig end
type t11 = int
module M11 : sig type t0 type t1 end
module type S11 = sig end
type t12 = int
module M12 : sig type t0 type t1 end
module type S12 = sig end
type t13 = int
module M13 : sig type t0 type t1 end
module type S13 = sig end
type t14 = int
module M14 : sig type t0 type t1 end
module type S14 = sig end
type t15 = int
module M15 : sig type t0 type t1 end
module type S15 = sig end
type t16 = int
module M16 : sig type t0 type t1 end
module type S16 = sig end
type t17 = int
module M17 : sig type t0 type t1 end
module type S17 = sig end
type t18 = int
module M18 : sig type t0 type t1 end
module type S18 = sig end
type t19 = int
module M19 : sig type t0 type t1 end
module type S19 = sig end
type t20 = int
module M20 : sig type t0 type t1 end
module type S20 = sig end
type t21 = int
module M21 : sig type t0 type t1 end
module type S21 = sig end
type t22 = int
module M22 : sig type t0 type t1 end
module type S22 = sig end
type t23 = int
module M23 : sig type t0 type t1 end
module type S23 = sig end
type t24 = int
module M24 : sig type t0 type t1 end
module type S24 = sig end
type t25 = int
module M25 : sig type t0 type t1 end
module type S25 = sig end
type t26 = int
module M26 : sig type t0 type t1 end
module type S26 = sig end
type t27 = int
module M27 : sig type t0 type t1 end
module type S27 = sig end
type t28 = int
module M28 : sig type t0 type t1 end
module type S28 = sig end
type t29 = int
module M29 : sig type t0 type t1 end
module type S29 = sig end
type t30 = int
module M30 : sig type t0 type t1 end
module type S30 = sig end
type t31 = int
module M31 : sig type t0 type t1 end
module type S31 = sig end
type t32 = int
module M32 : sig type t0 type t1 end
module type S32 = sig end
type t33 = int
module M33 : sig type t0 type t1 end
module type S33 = sig end
type t34 = int
module M34 : sig type t0 type t1 end
module type S34 = sig end
type t35 = int
module M35 : sig type t0 type t1 end
module type S35 = sig end
type t36 = int
module M36 : sig type t0 type t1 end
module type S36 = sig end
type t37 = int
module M37 : sig type t0 type t1 end
module type S37 = sig end
type t38 = int
module M38 : sig type t0 type t1 end
module type S38 = sig end
type t39 = int
module M39 : sig type t0 type t1 end
module type S39 = sig end
type t7 = bool
