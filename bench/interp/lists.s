; Ten million short lists built and dropped at once.
.include ../../tests/cases/virlarun/lib/prelude.s
main:
    CONST1
    PUSH                    ; i
    CONSTINT 10000000
    PUSH                    ; n
loop:
    CONST0                  ; []
    PUSHCONSTINT 5
    MAKEBLOCK2 0
    PUSHCONSTINT 4
    MAKEBLOCK2 0
    PUSHCONSTINT 3
    MAKEBLOCK2 0
    PUSHCONSTINT 2
    MAKEBLOCK2 0
    PUSHCONSTINT 1
    MAKEBLOCK2 0            ; [1; 2; 3; 4; 5]
    ACC1
    OFFSETINT 1
    ASSIGN 1
    ACC1
    PUSHACC1
    GEINT
    BRANCHIF loop
    ACC1
    PUSH
    GETGLOBAL 13
    APPLY1
