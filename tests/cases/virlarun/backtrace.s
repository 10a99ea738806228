; With backtraces on, an uncaught exception prints where it was raised and
; the calls it went through, from the debug events.
.include lib/prelude.s
main:
    CONST0
    PUSH
    CLOSURE 0, f
    APPLY1
call_f:
    BRANCH end
f:
    GETGLOBAL 6
    MAKEBLOCK1 0
raise_here:
    RAISE
end:
.event raise_here "t.ml" 3 20 24 35
.event call_f "t.ml" 7 60 62 70
