; A counting loop of 100 million iterations, as a compiler writes
; `for i = 1 to n do () done`.
.include ../../tests/cases/virlarun/lib/prelude.s
main:
    CONST1
    PUSH                    ; i
    CONSTINT 100000000
    PUSH                    ; n
    ACC0
    PUSHACC2
    GTINT                   ; i > n
    BRANCHIF done
loop:
    ACC1
    OFFSETINT 1
    ASSIGN 1
    ACC1
    PUSHACC1
    GEINT                   ; n >= i
    BRANCHIF loop
done:
    ACC1
    PUSH
    GETGLOBAL 13
    APPLY1
