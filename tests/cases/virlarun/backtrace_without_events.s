; Backtraces on (runtime option -b) but no debug section.
.include lib/prelude.s
main:
    GETGLOBAL 6
    MAKEBLOCK1 0
    RAISE
