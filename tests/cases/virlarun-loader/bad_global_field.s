.exceptions
.global (1, 2)
    GETGLOBALFIELD 10, 2
    STOP
