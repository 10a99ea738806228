; A list kept alive through a global survives many collections while the
; program allocates garbage; its sum is checked at the end.
.include lib/prelude.s
.global 0                       ; 15: the live list
main:
    CONST0
    PUSH                        ; the list, []
    CONSTINT 20000
    PUSH                        ; i
build:
    ACC1
    PUSHACC1                    ; push the list; accu = i
    MAKEBLOCK2 0                ; i :: list
    ASSIGN 1
    ACC0
    OFFSETINT -1
    ASSIGN 0
    ACC0
    BNEQ 0, build
    ACC1
    SETGLOBAL 15
    POP 2
    CONSTINT 300000             ; rounds of garbage
    PUSH
garbage:
    CONST0
    PUSHCONST1
    MAKEBLOCK2 0
    PUSHCONST2
    MAKEBLOCK2 0
    PUSHCONST3
    MAKEBLOCK2 0
    POP 0
    ACC0
    OFFSETINT -1
    ASSIGN 0
    ACC0
    BNEQ 0, garbage
    POP 1
    CONST0
    PUSH                        ; the sum
    GETGLOBAL 15
sum:
    BRANCHIFNOT done            ; [] is the integer 0
    PUSH
    GETFIELD0
    PUSHACC2
    ADDINT
    ASSIGN 1
    ACC0
    GETFIELD1
    POP 1
    BRANCH sum
done:
    ACC0
    PUSH
    GETGLOBAL 13
    APPLY1
