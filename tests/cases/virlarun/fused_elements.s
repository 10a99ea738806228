; Array and string element reads and writes fused with the two stack loads
; that feed them (ACCa; PUSHACCb and PUSHACCa; PUSHACCb), in place on
; address arrays and strings; a float array through the generic accessors
; and an index out of bounds take the unfused way, and a PUSH that pushes
; the index itself stays unfused. The switch form of the interpreter runs
; the code unfused and must print the same.
.include lib/prelude.s
.global "hello"             ; 15
main:
; a = [|0; 0; 0; 0|], then the stack [2; a].
    CONST0
    PUSHCONSTINT 4
    C_CALL2 dovo_make_vect
    PUSH
    CONST2
    PUSH
; a.(2) <- 7 through ACC1; PUSHACC3, then a.(2) through ACC0; PUSHACC2: 7.
    CONSTINT 7
    PUSH
    ACC1
    PUSHACC3
    C_CALL3 dovo_array_set_addr
    ACC0
    PUSHACC2
    C_CALL2 dovo_array_get_addr
    PUSH
    GETGLOBAL 13
    APPLY1
; 100 pushed, then a.(2) through PUSHACC1; PUSHACC3; their sum: 107.
    CONSTINT 100
    PUSHACC1
    PUSHACC3
    C_CALL2 dovo_array_get
    ADDINT
    PUSH
    GETGLOBAL 13
    APPLY1
; a.(2) <- 9 through PUSHACC1; PUSHACC3 with the generic and the unchecked
; accessors, read back: 9, 10.
    CONSTINT 9
    PUSHACC1
    PUSHACC3
    C_CALL3 dovo_array_set
    ACC0
    PUSHACC2
    C_CALL2 dovo_array_unsafe_get
    PUSH
    GETGLOBAL 13
    APPLY1
    CONSTINT 10
    PUSHACC1
    PUSHACC3
    C_CALL3 dovo_array_unsafe_set
    ACC0
    PUSHACC2
    C_CALL2 dovo_array_get
    PUSH
    GETGLOBAL 13
    APPLY1
; PUSH; PUSHACC3 reads a.(1) with the pushed index: 0, then the 1 left
; pushed.
    CONST1
    PUSH
    PUSHACC3
    C_CALL2 dovo_array_get_addr
    PUSH
    GETGLOBAL 13
    APPLY1
    ACC0
    PUSH
    GETGLOBAL 13
    APPLY1
    POP 1
; Out of bounds: a.(4) read, a.(-1) written, each caught.
    CONSTINT 4
    PUSH
    PUSHTRAP h1
    ACC4
    PUSHACC7
    C_CALL2 dovo_array_get_addr
    POPTRAP
    BRANCH e1
h1: GETFIELD1
    PUSH
    GETGLOBAL 14
    APPLY1
e1: POP 1
    CONSTINT -1
    PUSH
    PUSHTRAP h2
    CONSTINT 5
    PUSHACC5
    PUSHACC 8
    C_CALL3 dovo_array_set_addr
    POPTRAP
    BRANCH e2
h2: GETFIELD1
    PUSH
    GETGLOBAL 14
    APPLY1
e2: POP 1
; A float array [|3.0; 3.0; 3.0|] through the generic accessors: its
; element 2 <- 8.0, then read back as an integer: 8.
    CONSTINT 3
    C_CALL1 dovo_float_of_int
    PUSHCONSTINT 3
    C_CALL2 dovo_make_vect
    PUSH
    CONSTINT 8
    C_CALL1 dovo_float_of_int
    PUSHACC2
    PUSHACC2
    C_CALL3 dovo_array_set
    ACC1
    PUSHACC1
    C_CALL2 dovo_array_get
    C_CALL1 dovo_int_of_float
    PUSH
    GETGLOBAL 13
    APPLY1
    POP 1
; Strings: "hello".[1]: 101; then a fresh string's byte 1 <- 65 through
; PUSHACC1; PUSHACC3, read back: 65.
    GETGLOBAL 15
    PUSH
    CONST1
    PUSH
    ACC0
    PUSHACC2
    C_CALL2 dovo_string_get
    PUSH
    GETGLOBAL 13
    APPLY1
    CONSTINT 3
    C_CALL1 dovo_create_string
    ASSIGN 1
    CONSTINT 65
    PUSHACC1
    PUSHACC3
    C_CALL3 dovo_string_set
    ACC0
    PUSHACC2
    C_CALL2 dovo_string_get
    PUSH
    GETGLOBAL 13
    APPLY1
    POP 4
    STOP
