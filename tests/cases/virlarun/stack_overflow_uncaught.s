; With the stack limit lowered through the run-time parameters, an
; unhandled Stack_overflow ends the program.
.include lib/prelude.s
main:
    CONST0
    PUSH
    CLOSURE 0, loop
    APPLY1
    BRANCH end
loop:
    ACC0
    PUSH
    OFFSETCLOSURE0
    APPLY1
    RETURN 1
end:
