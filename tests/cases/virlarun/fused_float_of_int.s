; An integer converted to a float and taken at once as the right operand
; of a float operation whose left operand is a global (PUSHGETGLOBAL) or a
; stack value (PUSHACCa), for each operation; a conversion whose result
; goes on to a second operation is left to the float pairs. Each result is
; printed as an integer. The switch form of the interpreter runs the code
; unfused and must print the same.
.include lib/prelude.s
.global 1.0                 ; 15
.global 100.0               ; 16
main:
; 100.0 /. float 8 = 12.5, times 2: 25.
    CONSTINT 8
    C_CALL1 dovo_float_of_int
    PUSHGETGLOBAL 16
    C_CALL2 dovo_div_float
    PUSHCONST2
    C_CALL1 dovo_float_of_int
    C_CALL2 dovo_mul_float
    C_CALL1 dovo_int_of_float
    PUSH
    GETGLOBAL 13
    APPLY1
; 1.0 +. float 6, 1.0 -. float 6, 1.0 *. float 6: 7, -5, 6.
    CONSTINT 6
    C_CALL1 dovo_float_of_int
    PUSHGETGLOBAL 15
    C_CALL2 dovo_add_float
    C_CALL1 dovo_int_of_float
    PUSH
    GETGLOBAL 13
    APPLY1
    CONSTINT 6
    C_CALL1 dovo_float_of_int
    PUSHGETGLOBAL 15
    C_CALL2 dovo_sub_float
    C_CALL1 dovo_int_of_float
    PUSH
    GETGLOBAL 13
    APPLY1
    CONSTINT 6
    C_CALL1 dovo_float_of_int
    PUSHGETGLOBAL 15
    C_CALL2 dovo_mul_float
    C_CALL1 dovo_int_of_float
    PUSH
    GETGLOBAL 13
    APPLY1
; The stack holds 100.0 under 1.0: 100.0 -. float 30, 1.0 +. float 4,
; 100.0 /. float -4: 70, 5, -25.
    GETGLOBAL 16
    PUSHGETGLOBAL 15
    PUSH
    CONSTINT 30
    C_CALL1 dovo_float_of_int
    PUSHACC2
    C_CALL2 dovo_sub_float
    C_CALL1 dovo_int_of_float
    PUSH
    GETGLOBAL 13
    APPLY1
    CONSTINT 4
    C_CALL1 dovo_float_of_int
    PUSHACC1
    C_CALL2 dovo_add_float
    C_CALL1 dovo_int_of_float
    PUSH
    GETGLOBAL 13
    APPLY1
    CONSTINT -4
    C_CALL1 dovo_float_of_int
    PUSHACC2
    C_CALL2 dovo_div_float
    C_CALL1 dovo_int_of_float
    PUSH
    GETGLOBAL 13
    APPLY1
; 100.0 *. float 3 +. 1.0, the product going on to a second operation: 301.
    CONSTINT 3
    C_CALL1 dovo_float_of_int
    PUSHACC2
    C_CALL2 dovo_mul_float
    PUSHACC1
    C_CALL2 dovo_add_float
    C_CALL1 dovo_int_of_float
    PUSH
    GETGLOBAL 13
    APPLY1
    POP 2
    STOP
