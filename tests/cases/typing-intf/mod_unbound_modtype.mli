module M : S
