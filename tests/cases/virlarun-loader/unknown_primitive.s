.prim no_such_primitive
.exceptions
    CONST0
