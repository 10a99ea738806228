; Closures: partial application through GRAB and RESTART, over-application
; through RETURN, mutually recursive closures and tail calls.
.include lib/prelude.s
main:
    CONST1
    PUSH
    CLOSURE 0, add3
    APPLY1                  ; add3 1: a partial application
    PUSH
    VECTLENGTH              ; its fields: code, the closure, the argument
    PUSH
    GETGLOBAL 13
    APPLY1
    CONST3
    PUSH
    CONST2
    PUSH
    ACC2
    APPLY2                  ; (add3 1) 2 3
    PUSH
    GETGLOBAL 13
    APPLY1
    POP 1
    CONSTINT 5
    PUSH
    CONSTINT 10
    PUSH
    CLOSURE 0, mkadd
    APPLY2                  ; mkadd 10 5, arity 1 applied to two arguments
    PUSH
    GETGLOBAL 13
    APPLY1
    CLOSUREREC 0, even, odd
    CONSTINT 10
    PUSH
    ACC2                    ; even
    APPLY1
    PUSH
    GETGLOBAL 13
    APPLY1
    CONSTINT 7
    PUSH
    ACC2
    APPLY1
    PUSH
    GETGLOBAL 13
    APPLY1
    POP 2
    BRANCH end

    RESTART
add3:                       ; x y z -> x + y + z
    GRAB 2
    ACC1
    PUSHACC1
    ADDINT
    PUSHACC3
    ADDINT
    RETURN 3

mkadd:                      ; x -> (fun y -> x + y)
    ACC0
    CLOSURE 1, adder
    RETURN 1
adder:
    ACC0
    PUSHENVACC1
    ADDINT
    RETURN 1

even:                       ; n -> n is even
    ACC0
    BNEQ 0, even_rec
    CONST1
    RETURN 1
even_rec:
    ACC0
    OFFSETINT -1
    PUSH
    OFFSETCLOSURE2
    APPTERM1 2
odd:
    ACC0
    BNEQ 0, odd_rec
    CONST0
    RETURN 1
odd_rec:
    ACC0
    OFFSETINT -1
    PUSH
    OFFSETCLOSUREM2
    APPTERM1 2
end:
