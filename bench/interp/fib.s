; fib 30 by the naive double recursion.
.include ../../tests/cases/virlarun/lib/prelude.s
main:
    CONSTINT 30
    PUSH
    CLOSURE 0, fib
    APPLY1
    PUSH
    GETGLOBAL 13
    APPLY1
    BRANCH end
fib:
    ACC0
    BLEINT 2, rec           ; 2 <= n
    ACC0
    RETURN 1
rec:
    ACC0
    OFFSETINT -1
    PUSH
    OFFSETCLOSURE0
    APPLY1
    PUSH
    ACC1
    OFFSETINT -2
    PUSH
    OFFSETCLOSURE0
    APPLY1
    ADDINT
    RETURN 1
end:
