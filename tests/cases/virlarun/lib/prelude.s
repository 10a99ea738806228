; The common start of the test programs: the predefined exceptions in
; slots 0-9, the standard output channel in slot 10, and two closures:
; slot 13 prints an integer and a newline, slot 14 prints a string and a
; newline. Execution continues at the label "main".
.exceptions
.global 0               ; 10: stdout
.global "%d"            ; 11
.global 0               ; 12: spare
.global 0               ; 13: print_int
.global 0               ; 14: print_string
    CONST1
    C_CALL1 dovo_ml_open_descriptor_out
    SETGLOBAL 10
    CLOSURE 0, print_int
    SETGLOBAL 13
    CLOSURE 0, print_string
    SETGLOBAL 14
    BRANCH main

print_int:              ; n -> unit
    ACC0
    PUSHGETGLOBAL 11
    C_CALL2 dovo_format_int
    PUSH
    GETGLOBAL 14
    APPLY1
    RETURN 1

print_string:           ; s -> unit
    ACC0
    C_CALL1 dovo_ml_string_length
    PUSH                ; len
    CONST0
    PUSH                ; ofs
    ACC2
    PUSH                ; s
    GETGLOBAL 10
    C_CALL4 dovo_ml_output
    CONSTINT 10
    PUSH
    GETGLOBAL 10
    C_CALL2 dovo_ml_output_char
    GETGLOBAL 10
    C_CALL1 dovo_ml_flush
    RETURN 1
