; A stand-alone executable: the launcher in front runs the bytecode behind
; it when the file is executed directly.
.include lib/prelude.s
main:
    CONSTINT 7
    PUSH
    GETGLOBAL 13
    APPLY1
