; Infinite recursion stops with Stack_overflow at the stack limit, which a
; handler catches.
.include lib/prelude.s
.global "caught Stack_overflow"   ; 15
main:
    PUSHTRAP handler
    CONST0
    PUSH
    CLOSURE 0, loop
    APPLY1
    POPTRAP
    BRANCH end
handler:
    GETFIELD0
    PUSHGETGLOBAL 8
    EQ
    BRANCHIFNOT end
    GETGLOBAL 15
    PUSH
    GETGLOBAL 14
    APPLY1
    BRANCH end
loop:
    ACC0
    PUSH
    OFFSETCLOSURE0
    APPLY1
    RETURN 1
end:
