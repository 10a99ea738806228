; An exception that no handler catches: the report and exit code 2.
.include lib/prelude.s
.global "boom"              ; 15
main:
    GETGLOBAL 15
    PUSHGETGLOBAL 2
    MAKEBLOCK2 0
    RAISE
