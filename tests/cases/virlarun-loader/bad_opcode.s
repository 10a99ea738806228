.exceptions
    CONST0
    .word 200
