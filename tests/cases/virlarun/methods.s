; Public-method lookup with its inline cache, and on an object whose method
; table holds no method at all (Not_found, nothing read past the table).
.include lib/prelude.s
.global [0: 1, 0, 77, 12345]    ; 15: one method, of tag 12345
.global [0: 0, 0]               ; 16: no methods
main:
    CONST0
    PUSHGETGLOBAL 15
    MAKEBLOCK2 248              ; an object of that class
    PUSH
    GETPUBMET 12345, 0            ; by search, then filling the cache
    PUSH
    GETGLOBAL 13
    APPLY1
    ACC0
    GETPUBMET 12345, 0            ; by the cache
    PUSH
    GETGLOBAL 13
    APPLY1
    POP 2
    PUSHTRAP h
    CONST0
    PUSHGETGLOBAL 16
    MAKEBLOCK2 248
    GETPUBMET 5, 0
    BRANCH end
h:  GETFIELD0
    GETFIELD0
    PUSH
    GETGLOBAL 14
    APPLY1
end:
