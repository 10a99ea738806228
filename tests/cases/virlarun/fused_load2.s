; Two stack loads fused with the two-operand instruction that takes them
; (ACCa or PUSHACCa, then PUSHACCb, in the short and the long forms), the
; step and test of a for loop in both forms, and the same runs left unfused
; where a jump lands inside them. The switch form of the interpreter runs
; the code unfused and must print the same.
.include lib/prelude.s
main:
    CONSTINT 7
    PUSH
    CONSTINT 3
    PUSH
; ACC1; PUSHACC1; SUBINT: 3 - 7.
    ACC1
    PUSHACC1
    SUBINT
    PUSH
    GETGLOBAL 13
    APPLY1
; ACC0; PUSH; SUBINT: 3 - 3.
    ACC0
    PUSH
    SUBINT
    PUSH
    GETGLOBAL 13
    APPLY1
; The long forms: ACC 1; PUSHACC 1; LTINT: 3 < 7.
    ACC 1
    PUSHACC 1
    LTINT
    PUSH
    GETGLOBAL 13
    APPLY1
; PUSHACC2; PUSHACC 2; SUBINT keeps the first push: 100 + (3 - 7).
    CONSTINT 100
    PUSHACC2
    PUSHACC 2
    SUBINT
    ADDINT
    PUSH
    GETGLOBAL 13
    APPLY1
; PUSH; PUSHACC2; MULINT pushes the accumulator and multiplies it: 5 * 3, 5.
    CONSTINT 5
    PUSH
    PUSHACC2
    MULINT
    PUSH
    GETGLOBAL 13
    APPLY1
    GETGLOBAL 13
    APPLY1
; A jump into the run leaves it unfused: 3 - 10.
    CONSTINT 10
    BRANCH into
    ACC1
into:
    PUSHACC1
    SUBINT
    PUSH
    GETGLOBAL 13
    APPLY1
; The step and test of a for loop counting 2 to 5 (the counter at sp[1],
; the bound at sp[0]), printing each counter.
    CONSTINT 2
    PUSH
    CONSTINT 5
    PUSH
loop:
    ACC1
    PUSH
    GETGLOBAL 13
    APPLY1
    ACC1
    PUSH
    OFFSETINT 1
    ASSIGN 2
    ACC1
    NEQ
    BRANCHIF loop
    POP 2
; The long forms, counting down 9 to 8 with two values between.
    CONSTINT 9
    PUSH
    CONSTINT 8
    PUSH
    CONST0
    PUSH
    PUSH
down:
    ACC 3
    PUSH
    GETGLOBAL 13
    APPLY1
    ACC 3
    PUSH
    OFFSETINT -1
    ASSIGN 4
    ACC 3
    NEQ
    BRANCHIF down
    POP 4
    POP 2
    STOP
