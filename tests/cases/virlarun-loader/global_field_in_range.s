.exceptions
.global (1, 2)
.prim dovo_sys_exit
    GETGLOBALFIELD 10, 1
    C_CALL1 dovo_sys_exit
    STOP
