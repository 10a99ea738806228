; Callbacks from C into bytecode through a C-stub DLL found along the DLL
; search path of the executable: a result comes back, an exception raised
; inside the callback reaches the handler of the code that called C.
.include lib/prelude.s
.dllpath $VIRLA_BUILD/tests
.dll dllvirlatest
main:
    CONSTINT 21
    PUSH
    CLOSURE 0, double
    C_CALL2 virlatest_apply
    PUSH
    GETGLOBAL 13
    APPLY1
    PUSHTRAP h
    CONST0
    PUSH
    CLOSURE 0, raiser
    C_CALL2 virlatest_apply
    POPTRAP
    BRANCH next
h:  GETFIELD0
    GETFIELD0
    PUSH
    GETGLOBAL 14
    APPLY1
next:
    CONST0
    PUSH
    CLOSURE 0, raiser
    C_CALL2 virlatest_apply_exn ; the exception comes back to C as a result
    PUSH
    GETGLOBAL 13
    APPLY1
    BRANCH end
double:
    ACC0
    PUSHACC0
    ADDINT
    RETURN 1
raiser:
    GETGLOBAL 6
    MAKEBLOCK1 0
    RAISE
end:
