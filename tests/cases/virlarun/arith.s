; Integer arithmetic, comparisons and branches on tagged integers.
.include lib/prelude.s
main:
    CONSTINT 22
    PUSHCONSTINT 20
    ADDINT                  ; 20 + 22
    PUSH
    GETGLOBAL 13
    APPLY1
    CONSTINT 7
    PUSHCONSTINT -3
    MULINT                  ; -3 * 7
    PUSH
    GETGLOBAL 13
    APPLY1
    CONSTINT 7
    PUSHCONSTINT -22
    DIVINT                  ; -22 / 7 truncates toward zero
    PUSH
    GETGLOBAL 13
    APPLY1
    CONSTINT 7
    PUSHCONSTINT -22
    MODINT                  ; remainder has the sign of the dividend
    PUSH
    GETGLOBAL 13
    APPLY1
    CONSTINT -1
    PUSHCONSTINT -1073741824
    DIVINT                  ; min_int / -1 wraps to min_int
    PUSH
    GETGLOBAL 13
    APPLY1
    CONSTINT 3
    PUSHCONST1
    LSLINT                  ; 1 lsl 3
    PUSH
    GETGLOBAL 13
    APPLY1
    CONST1
    PUSHCONSTINT -16
    LSRINT                  ; -16 lsr 1 on 31 bits
    PUSH
    GETGLOBAL 13
    APPLY1
    CONST2
    PUSHCONSTINT -16
    ASRINT                  ; -16 asr 2
    PUSH
    GETGLOBAL 13
    APPLY1
    CONST3
    PUSHCONST2
    LTINT                   ; 2 < 3
    PUSH
    GETGLOBAL 13
    APPLY1
    CONSTINT 5
    BLTINT 3, less          ; 3 < 5 jumps
    CONSTINT 100
    BRANCH show
less:
    CONSTINT 200
show:
    PUSH
    GETGLOBAL 13
    APPLY1
    CONSTINT -1
    PUSHCONST1
    ULTINT                  ; 1 < -1 unsigned
    PUSH
    GETGLOBAL 13
    APPLY1
    CONSTINT 2
    SWITCH 3, 0, s0, s1, s2
s0: CONSTINT 10
    BRANCH sw
s1: CONSTINT 11
    BRANCH sw
s2: CONSTINT 12
sw: PUSH
    GETGLOBAL 13
    APPLY1
