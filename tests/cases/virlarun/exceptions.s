; Exceptions raised and caught in bytecode, raised by the interpreter
; (division by zero) and by C primitives, and across a call.
.include lib/prelude.s
.global "abc"               ; 15
main:
    PUSHTRAP h1
    GETGLOBAL 6
    MAKEBLOCK1 0
    RAISE                   ; Not_found
h1: GETFIELD0
    GETFIELD0
    PUSH
    GETGLOBAL 14
    APPLY1                  ; prints the exception's name

    PUSHTRAP h2
    CONST0
    PUSHCONST1
    DIVINT
    POPTRAP
    BRANCH e2
h2: GETFIELD0
    GETFIELD0
    PUSH
    GETGLOBAL 14
    APPLY1
e2:
    PUSHTRAP h3
    GETGLOBAL 15
    C_CALL1 dovo_int_of_string
    POPTRAP
    BRANCH e3
h3: PUSH
    GETFIELD0
    GETFIELD0
    PUSH
    GETGLOBAL 14
    APPLY1                  ; Failure
    ACC0
    GETFIELD1
    PUSH
    GETGLOBAL 14
    APPLY1                  ; its argument
    POP 1
e3:
    PUSHTRAP h4
    CONST0
    PUSH
    CLOSURE 0, thrower
    APPLY1
    POPTRAP
    BRANCH end
h4: GETFIELD1
    PUSH
    GETGLOBAL 13
    APPLY1                  ; the integer the function raised
    BRANCH end
thrower:                    ; raises Sys_error with an integer argument
    CONSTINT 42
    PUSHGETGLOBAL 1
    MAKEBLOCK2 0
    RAISE
end:
