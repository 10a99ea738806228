; Code made at run time: copied into static memory and turned into a
; closure, it is checked like loaded code; bad code raises Failure.
.include lib/prelude.s
.global "\x67\x00\x00\x00\x05\x00\x00\x00\x28\x00\x00\x00\x01\x00\x00\x00" ; 15: CONSTINT 5; RETURN 1
.global "\xc8\x00\x00\x00"      ; 16: opcode 200
main:
    GETGLOBAL 15
    PUSH
    CLOSURE 0, reify
    APPLY1
    PUSH
    CONST0
    PUSH
    ACC1
    APPLY1                      ; the made function applied: 5
    PUSH
    GETGLOBAL 13
    APPLY1
    POP 1
    PUSHTRAP h
    GETGLOBAL 16
    PUSH
    CLOSURE 0, reify
    APPLY1
    POPTRAP
    BRANCH end
h:  GETFIELD1
    PUSH
    GETGLOBAL 14
    APPLY1
    BRANCH end

reify:                          ; code string -> closure
    ACC0
    C_CALL1 dovo_ml_string_length
    PUSH                        ; len
    C_CALL1 dovo_static_alloc
    PUSH                        ; blk
    ACC1
    PUSH                        ; len
    CONST0
    PUSH                        ; dstoff
    ACC2
    PUSH                        ; dst = blk
    CONST0
    PUSH                        ; srcoff
    ACC6                        ; the code string
    C_CALL5 dovo_blit_string
    ACC1
    PUSHACC1                    ; len, then accu = blk
    C_CALL2 dovo_reify_bytecode
    RETURN 3
end:
