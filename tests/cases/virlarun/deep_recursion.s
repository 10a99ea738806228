; A non-tail recursion 200000 calls deep grows the stack by doubling.
.include lib/prelude.s
main:
    CONSTINT 200000
    PUSH
    CLOSURE 0, sum
    APPLY1
    PUSH
    GETGLOBAL 13
    APPLY1
    BRANCH end
sum:                        ; n -> 1 + 2 + ... + n
    ACC0
    BNEQ 0, sum_rec
    CONST0
    RETURN 1
sum_rec:
    ACC0
    OFFSETINT -1
    PUSH
    OFFSETCLOSURE0
    APPLY1
    PUSHACC1
    ADDINT
    RETURN 1
end:
