; A signal handler installed by the program runs at the next poll point,
; with the portable signal number.
.include lib/prelude.s
.dll dllvirlatest
main:
    CLOSURE 0, handler
    MAKEBLOCK1 0            ; Signal_handle handler
    PUSH
    CONSTINT -6             ; the interrupt signal
    C_CALL2 dovo_install_signal_handler
    PUSH
    GETGLOBAL 13
    APPLY1                  ; the previous behaviour: Signal_default
    CONSTINT -6
    C_CALL1 virlatest_raise_signal
    CHECK_SIGNALS
    CONSTINT 99
    PUSH
    GETGLOBAL 13
    APPLY1
    BRANCH end
handler:
    ACC0
    PUSH
    GETGLOBAL 13
    APPLY1
    RETURN 1
end:
