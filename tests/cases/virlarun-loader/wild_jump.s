.exceptions
    .word 84
    .word 1000
