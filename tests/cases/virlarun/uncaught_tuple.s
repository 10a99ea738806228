; The report of an uncaught exception whose argument is a tuple runs the
; registered at-exit function first.
.include lib/prelude.s
.global "f.ml"                  ; 15
.global "Pervasives.do_at_exit" ; 16
.global "at exit"               ; 17
main:
    CLOSURE 0, at_exit
    PUSHGETGLOBAL 16
    C_CALL2 dovo_register_named_value
    CONSTINT 4
    PUSHCONSTINT 3
    PUSHGETGLOBAL 15
    MAKEBLOCK3 0                ; ("f.ml", 3, 4)
    PUSHGETGLOBAL 7
    MAKEBLOCK2 0
    RAISE                       ; Match_failure ("f.ml", 3, 4)
at_exit:
    GETGLOBAL 17
    PUSH
    GETGLOBAL 14
    APPLY1
    RETURN 1
